// The cabinet file's news from the loading thread to the audio thread: what
// an answer carries, a long reason cut to its room, and an answer that does
// not fit refused, so that no host's bytes overrun the audio side.
#include <gtest/gtest.h>

#include <string>

#include "files/CabinetNews.h"

TEST(CabinetNews, CarriesTheFileTakenAndTheReasonForARefusalWithinItsRoom)
{
    CabinetNews news;
    EXPECT_EQ(news.pathToTell(), nullptr);
    EXPECT_EQ(news.reasonToTell(), nullptr);
    const char taken[] = "/irs/room.wav";
    ASSERT_TRUE(news.answer(taken, sizeof taken));
    EXPECT_STREQ(news.pathToTell(), taken);
    EXPECT_EQ(news.reasonToTell(), nullptr);
    news.told();

    const CabinetNews::Refusal refusal(std::string(2000, 'x'));
    ASSERT_TRUE(news.answer(refusal.bytes, refusal.size));
    EXPECT_EQ(news.reasonToTell(), std::string(CabinetNews::reasonRoom - 1, 'x'));
    EXPECT_STREQ(news.pathToTell(), taken) << "a refusal leaves the file in use";
    news.told();

    const std::string tooLong(CabinetNews::pathRoom + 1, 'y');
    EXPECT_FALSE(news.answer(tooLong.c_str(), tooLong.size()));
    EXPECT_EQ(news.pathToTell(), nullptr);
    news.playing(std::string(CabinetNews::pathRoom, 'z'));
    EXPECT_STREQ(news.pathToTell(), taken) << "a path over the room is not taken";
    news.playing("");
    EXPECT_STREQ(news.pathToTell(), "");
}
