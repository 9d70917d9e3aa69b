// The cabinet file's news from the loading thread to the audio thread: what
// an answer carries, a long reason cut to its room, and requests or answers
// that do not fit refused, so that no host's bytes overrun either side.
#include <gtest/gtest.h>

#include <string>

#include "files/CabinetNews.h"

TEST(CabinetNews, CarriesTheFileTakenAndTheReasonForARefusalWithinItsRoom)
{
    ZRV4Effect effect;
    CabinetFile file(effect);
    CabinetNews news;
    EXPECT_EQ(news.pathToTell(), nullptr);
    EXPECT_EQ(news.reasonToTell(), nullptr);
    const char taken[] = "/irs/room.wav";
    ASSERT_TRUE(news.answer(taken, sizeof taken));
    EXPECT_STREQ(news.pathToTell(), taken);
    EXPECT_EQ(news.reasonToTell(), nullptr);
    news.told();

    CabinetNews::Answer answer;
    std::string message;
    const std::string missing = "/nowhere/" + std::string(3000, 'x') + ".wav";
    ASSERT_TRUE(CabinetNews::load(file, missing.c_str(), missing.size() + 1, answer, message));
    ASSERT_GT(message.size(), CabinetNews::reasonRoom);
    ASSERT_TRUE(news.answer(answer.bytes, answer.size));
    ASSERT_NE(news.reasonToTell(), nullptr);
    EXPECT_EQ(news.reasonToTell(), message.substr(0, CabinetNews::reasonRoom - 1));
    EXPECT_STREQ(news.pathToTell(), taken) << "a refusal leaves the file in use";
    news.told();

    const std::string tooLong(CabinetNews::pathRoom + 1, 'y');
    EXPECT_FALSE(CabinetNews::load(file, "/irs/room.wav", 13, answer, message)) << "no NUL";
    EXPECT_FALSE(CabinetNews::load(file, tooLong.c_str(), tooLong.size() + 1, answer, message));
    EXPECT_FALSE(news.answer(tooLong.c_str(), tooLong.size()));
    EXPECT_EQ(news.pathToTell(), nullptr);
    news.playing(std::string(CabinetNews::pathRoom, 'z'));
    EXPECT_STREQ(news.pathToTell(), taken) << "a path over the room is not taken";
    news.playing("");
    EXPECT_STREQ(news.pathToTell(), "");
}
