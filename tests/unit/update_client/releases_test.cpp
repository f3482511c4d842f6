// The release list: reading, asset choice, the channel's choice and the query's
// outcomes.
#include "update/releases.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using mr::update::ReleaseInfo;

std::string asset(const std::string& name, const std::string& extra = "") {
    return R"({"name":")" + name + R"(","browser_download_url":"https://example.org/)" + name +
           R"(","size":10)" + extra + "}";
}

std::string release(const std::string& tag, const std::string& assets, const std::string& extra = "") {
    return R"({"tag_name":")" + tag + R"(","name":"T","html_url":"https://example.org/r",)" +
           R"("assets":[)" + assets + "]" + extra + "}";
}

std::string archive(const std::string& version) {
    return asset("Tarvel-Morvex-Ridge-Reworked-" + version + ".zip");
}

std::vector<ReleaseInfo> parse(const std::string& text) {
    std::vector<ReleaseInfo> list;
    std::string error;
    EXPECT_TRUE(mr::update::parse_release_list(text, list, error)) << error;
    return list;
}

TEST(ReleaseApiBase, OnlyPlainHttpOnTheLoopbackHostWithAPortReplacesTheHost) {
    struct Row {
        const char* env;  // null: not set
        const char* base;
    } rows[] = {
        {nullptr, "https://api.github.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
        {"HTTP://LocalHost:9/api", "HTTP://LocalHost:9/api"},
        {"http://127.0.0.1/", "https://api.github.com"},
        {"http://localhost", "https://api.github.com"},
        {"https://127.0.0.1:8080", "https://api.github.com"},
        {"https://evil.example.com", "https://api.github.com"},
        {"http://10.0.0.1:80", "https://api.github.com"},
        {"http://127.0.0.2:80", "https://api.github.com"},
        {"", "https://api.github.com"},
        {"http://127.0.0.1:1@192.0.2.2:8080", "https://api.github.com"},
        {"http://localhost:1@127.0.0.2:8080/", "https://api.github.com"},
        {"http://127.0.0.1.evil:8080", "https://api.github.com"},
        {"http://%6cocalhost:8080", "https://api.github.com"},
        {"http://[::1]:8080", "https://api.github.com"},
        {"http://127.0.0.1:/", "https://api.github.com"},
        {"http://localhost:80\\@10.0.0.1", "https://api.github.com"},
        {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api"},
    };
    for (const Row& r : rows) {
        const std::string value = r.env ? r.env : "";
        EXPECT_EQ(mr::update::release_api_base(r.env ? &value : nullptr), r.base)
            << (r.env ? r.env : "(unset)");
    }
    EXPECT_EQ(mr::update::releases_url("http://127.0.0.1:1", "o-/n"),
              "http://127.0.0.1:1/repos/o-/n/releases?per_page=30");
}

TEST(ReleaseRepository, GithubCouldHoldOnlyAnOwnerAndNameItAccepts) {
    struct Row {
        const char* repository;
        bool held;
    } rows[] = {
        {"owner/name", true},
        {"Owner-9/my.repo_name-2", true},
        {"a/b", true},
        {"o-w-n/n", true},
        {"morvex-ridge-test-/morvex-ridge-pc", false},  // the development builds' repository
        {"-owner/name", false},
        {"owner-/name", false},
        {"own_er/name", false},
        {"own.er/name", false},
        {"/name", false},
        {"owner/", false},
        {"owner", false},
        {"owner/na/me", false},
        {"owner/na me", false},
        {"owner/.", false},
        {"owner/..", false},
        {"owner/...", true},
        {"", false},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::update::github_could_hold(r.repository), r.held) << r.repository;
    // An owner of 39 characters is the longest GitHub gives.
    EXPECT_TRUE(mr::update::github_could_hold(std::string(39, 'o') + "/n"));
    EXPECT_FALSE(mr::update::github_could_hold(std::string(40, 'o') + "/n"));
}

TEST(ReleaseRepository, UpdateChecksNeedARepositoryThatTheAskedServerCanServe) {
    const std::string github = mr::update::release_api_base(nullptr);
    const std::string test_server = "http://127.0.0.1:8080";
    struct Row {
        const char* repository;
        const std::string* base;
        bool possible;
    } rows[] = {
        {"owner/name", &github, true},
        {"morvex-ridge-test-/morvex-ridge-pc", &github, false},
        {"morvex-ridge-test-/morvex-ridge-pc", &test_server, true},
        {"owner/name", &test_server, true},
        {"", &github, false},
        {"", &test_server, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(mr::update::update_checks_possible(r.repository, *r.base), r.possible)
            << r.repository << " at " << *r.base;
    }
}

TEST(ParseReleaseList, FieldsAssetsAndIndexes) {
    const auto list = parse("[" +
                            release("v1.0.2",
                                    asset("SHA256SUMS.txt", R"(,"digest":"SHA256:ABCD")") + "," +
                                        asset("Tarvel-Morvex-Ridge-Reworked-1.0.2.ZIP") + "," +
                                        asset("notes.txt", R"(,"state":"starter")") + "," +
                                        asset("other.txt", R"(,"state":"")"),
                                    R"(,"prerelease":true,"draft":"yes")") +
                            R"(,17,"x",{"tag_name":5}])");
    ASSERT_EQ(list.size(), 2u);
    const ReleaseInfo& r = list[0];
    EXPECT_EQ(r.tag, "v1.0.2");
    EXPECT_EQ(r.name, "T");
    EXPECT_EQ(r.html_url, "https://example.org/r");
    EXPECT_TRUE(r.prerelease);
    EXPECT_FALSE(r.draft);  // not a boolean
    EXPECT_TRUE(r.version.valid);
    ASSERT_EQ(r.assets.size(), 3u);  // the "starter" asset is dropped
    EXPECT_EQ(r.assets[0].digest, "sha256:abcd");
    EXPECT_EQ(r.assets[0].url, "https://example.org/SHA256SUMS.txt");
    EXPECT_EQ(r.sums_index, 0);
    EXPECT_EQ(r.archive_index, 1);  // case is ignored
    EXPECT_EQ(r.assets[2].name, "other.txt");
    EXPECT_FALSE(list[1].version.valid);
    EXPECT_EQ(list[1].archive_index, -1);
}

TEST(ParseReleaseList, SizesThatAreNoByteCountGiveZero) {
    struct Row {
        const char* json;
        std::uint64_t size;
    } rows[] = {
        {"10", 10},
        {"10.9", 10},
        {"0", 0},
        {"-1", 0},
        {"\"12\"", 0},
        {"null", 0},
        {"1e400", 0},
        {"-1e400", 0},
        {"18446744073709549568", 18446744073709549568ull},
        {"18446744073709551616", 0},
        {"1e30", 0},
    };
    for (const Row& r : rows) {
        const auto list =
            parse(R"([{"tag_name":"v1.0.2","assets":[{"name":"a","size":)" + std::string(r.json) + "}]}]");
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list[0].assets.size(), 1u);
        EXPECT_EQ(list[0].assets[0].size, r.size) << r.json;
    }
}

TEST(ParseReleaseList, ArchiveFallbackNeedsExactlyOneCandidate) {
    auto index = [](const std::string& assets) {
        return parse("[" + release("v1.0.2", assets) + "]")[0].archive_index;
    };
    EXPECT_EQ(index(asset("tarvel-morvex-ridge-reworked-win64.zip")), 0);
    EXPECT_EQ(index(asset("tarvel-morvex-ridge-reworked-win64.zip") + "," +
                    asset("Tarvel-Morvex-Ridge-Reworked-x.zip")),
              -1);
    EXPECT_EQ(index(asset("tarvel-morvex-ridge-reworked-win64.zip") + "," + archive("1.0.2")), 1);
    EXPECT_EQ(index(archive("1.0.2") + "," + archive("1.0.2")),
              1);  // the last exact name
    EXPECT_EQ(index(asset("morvex.zip")), -1);
    // A tag that is no version has no exact name to match; the single candidate
    // still counts (the choice skips the release for its version).
    EXPECT_EQ(parse("[" + release("nightly", archive("1.0.2")) + "]")[0].archive_index, 0);
}

TEST(ParseReleaseList, ReaderErrors) {
    std::vector<ReleaseInfo> list(1);
    std::string error;
    EXPECT_FALSE(mr::update::parse_release_list("{}", list, error));
    EXPECT_EQ(error, "the release list is not an array");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(mr::update::parse_release_list("[", list, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(mr::update::parse_release_list("[]", list, error));
    EXPECT_TRUE(list.empty());
}

TEST(ChooseRelease, ChannelsDraftsVersionsAndTies) {
    struct Row {
        const char* name;
        std::string list;
        std::int32_t stable;
        std::int32_t preview;
    } rows[] = {
        {"empty", "[]", -1, -1},
        {"only a draft", "[" + release("v1.0.2", archive("1.0.2"), R"(,"draft":true)") + "]", -1, -1},
        {"only tags that are no version", "[" + release("latest", archive("1.0.2")) + "]", -1, -1},
        {"no archive", "[" + release("v1.0.2", asset("SHA256SUMS.txt")) + "]", -1, -1},
        {"rc tag unmarked", "[" + release("v1.0.2-rc1", archive("1.0.2-rc1")) + "]", -1, 0},
        {"marked pre-release", "[" + release("v1.0.2", archive("1.0.2"), R"(,"prerelease":true)") + "]", -1,
         0},
        {"highest wins",
         "[" + release("v1.0.1", archive("1.0.1")) + "," + release("v1.0.3-rc2", archive("1.0.3-rc2")) + "," +
             release("v1.0.2", archive("1.0.2")) + "]",
         2, 1},
        {"equal versions: the first",
         "[" + release("v1.0.2", archive("1.0.2")) + "," + release("1.0.2", archive("1.0.2")) + "]", 0, 0},
    };
    for (const Row& r : rows) {
        const auto list = parse(r.list);
        EXPECT_EQ(mr::update::choose_release(list, mr::update::kStableChannel), r.stable) << r.name;
        EXPECT_EQ(mr::update::choose_release(list, mr::update::kPreviewChannel), r.preview) << r.name;
    }
}

TEST(QueryReleases, OutcomesOfTheFetch) {
    auto run = [](std::int32_t status, std::string body, std::string error = "", bool offline = false,
                  bool limited = false) {
        return mr::update::query_releases(mr::update::kPreviewChannel, "u", [=](const std::string& url) {
            EXPECT_EQ(url, "u");
            mr::update::HttpResult r;
            r.status = status;
            r.body = body;
            r.error = error;
            r.offline = offline;
            r.rate_limited = limited;
            return r;
        });
    };
    const auto empty = run(200, "[]");
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.chosen, -1);
    EXPECT_FALSE(empty.newer);

    const auto newer = run(200, "[" + release("v1.0.1-rc7.2", archive("1.0.1-rc7.2")) + "]");
    EXPECT_TRUE(newer.ok);
    EXPECT_EQ(newer.chosen, 0);
    EXPECT_TRUE(newer.newer);

    const auto same = run(200, "[" + release("v1.0.1-rc6.11", archive("1.0.1-rc6.11")) + "]");
    EXPECT_EQ(same.chosen, 0);
    EXPECT_FALSE(same.newer);

    EXPECT_EQ(run(200, "{}").error, "GitHub's answer could not be read (the release list is not an array)");
    EXPECT_EQ(run(200, "nope").error.rfind("GitHub's answer could not be read (", 0), 0u);

    const auto offline = run(0, "", "no connection to x", true);
    EXPECT_FALSE(offline.ok);
    EXPECT_TRUE(offline.offline);
    EXPECT_EQ(offline.error, "no connection to x");
    const auto limited = run(429, "", "GitHub's request limit was reached; try again later", false, true);
    EXPECT_TRUE(limited.rate_limited);
    EXPECT_EQ(run(0, "").error, "GitHub did not answer");
}

}  // namespace
