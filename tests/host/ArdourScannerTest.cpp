// Ardour's own scanners must accept our VST 2.4 module and our VST3 bundle.
// A scanner loads the module, instantiates the effect and writes what it
// found into a cache file under $XDG_CACHE_HOME (or $HOME/.cache)/ardourN/vst/;
// both its output and that file are checked.
#include "tests/MissingResource.h"
#include "tests/host/ScannerRun.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
void findFiles(const std::string& dir, const std::string& suffix, std::vector<std::string>& found)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            findFiles(path, suffix, found);
        else if (name.size() > suffix.size() &&
                 name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(path);
    }
    closedir(d);
}

// Runs a scanner on a module or bundle with a scratch home; the scanner's
// output, its exit status, and the cache files it wrote.
struct Scan
{
    std::string output;
    int status = -1;
    std::vector<std::string> caches;
    std::string home;
    ~Scan() { std::system(("rm -rf '" + home + "'").c_str()); }
};

void scan(const std::string& scanner, const std::string& path, const std::string& cacheSuffix, Scan& result)
{
    using scanner_run::shellWord;
    const std::string libraries = scanner.substr(0, scanner.rfind('/'));
    char dirTemplate[] = "/tmp/zrv4-scan-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    result.home = dirTemplate;
    const scanner_run::ProgramRun run = scanner_run::runProgram(
        "HOME=" + shellWord(result.home) + " XDG_CACHE_HOME=" + shellWord(result.home + "/.cache") +
        " LD_LIBRARY_PATH=" + shellWord(libraries) + " " + shellWord(scanner) + " -v -f " + shellWord(path));
    result.output = run.output;
    result.status = run.status;
    findFiles(result.home, cacheSuffix, result.caches);
}

std::string contents(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> attributes(const std::string& element)
{
    std::map<std::string, std::string> result;
    const std::regex attribute("([A-Za-z_]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(element.begin(), element.end(), attribute);
         it != std::sregex_iterator(); ++it)
        result[(*it)[1]] = (*it)[2];
    return result;
}
} // namespace

TEST(ArdourScanner, AcceptsTheModule)
{
    const std::string scanner = scanner_run::installedProgram("ardour", "/ardour-vst-scanner");
    if (scanner.empty())
        SKIP_OR_FAIL_WITHOUT("Ardour's VST scanner (Debian package ardour)");
    Scan result;
    scan(scanner, ZRV4_MODULE, ".v2i", result);
    const std::string& output = result.output;
    ASSERT_TRUE(WIFEXITED(result.status)) << output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << output;
    EXPECT_NE(output.find("Found Plugin"), std::string::npos) << output;
    EXPECT_NE(output.find("ZRV4 1.0.0"), std::string::npos) << output;
    ASSERT_EQ(result.caches.size(), 1u) << output;
    const std::string cache = contents(result.caches[0]);

    std::smatch info;
    ASSERT_TRUE(std::regex_search(cache, info, std::regex("<VST2Info[^>]*>"))) << cache;
    auto a = attributes(info.str(0));
    EXPECT_EQ(a["name"], "ZRV4 1.0.0");
    EXPECT_EQ(a["creator"], "Tolvane Amps");
    EXPECT_EQ(a["n_inputs"], "2");
    EXPECT_EQ(a["n_outputs"], "2");
    EXPECT_EQ(a["can_process_replace"], "1");
    EXPECT_EQ(a["is_instrument"], "0");
    // The unique ID 'ZRV4' as the scanner prints it, a decimal int32.
    EXPECT_EQ(a["id"], std::to_string(('Z' << 24) | ('R' << 16) | ('V' << 8) | '4'));

    std::smatch cacheTag;
    ASSERT_TRUE(std::regex_search(cache, cacheTag, std::regex("<VST2Cache[^>]*>")));
    EXPECT_EQ(attributes(cacheTag.str(0))["binary"], ZRV4_MODULE);
}

TEST(ArdourScanner, AcceptsTheVst3Bundle)
{
    const std::string scanner = scanner_run::installedProgram("ardour", "/ardour-vst3-scanner");
    if (scanner.empty())
        SKIP_OR_FAIL_WITHOUT("Ardour's VST3 scanner (Debian package ardour)");
    Scan result;
    scan(scanner, ZRV4_VST3_BUNDLE, ".v3i", result);
    const std::string& output = result.output;
    std::printf("%s", output.c_str());
    ASSERT_TRUE(WIFEXITED(result.status)) << output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << output;
    EXPECT_NE(output.find("Found Plugin: ZRV4"), std::string::npos) << output;
    ASSERT_EQ(result.caches.size(), 1u) << output;
    const std::string cache = contents(result.caches[0]);
    std::smatch info;
    ASSERT_TRUE(std::regex_search(cache, info, std::regex("<VST3Info[^>]*>"))) << cache;
    auto a = attributes(info.str(0));
    EXPECT_EQ(a["name"], "ZRV4");
    EXPECT_EQ(a["vendor"], "Tolvane Amps");
    EXPECT_EQ(a["category"], "Fx|Distortion");
    EXPECT_EQ(a["uid"], "33DAABEBB40421B47C61A4CE48D1DF9B");
    EXPECT_EQ(a["n_inputs"], "2");
    EXPECT_EQ(a["n_outputs"], "2");
    EXPECT_EQ(a["n_midi_inputs"], "0");
}
