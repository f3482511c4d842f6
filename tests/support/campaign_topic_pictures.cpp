#include "tests/support/campaign_topic_pictures.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/topic_scenes.hpp"
#include "tests/support/campaign_menu_pictures.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"

#include <stdexcept>

namespace mr::test {

namespace {

// GS pages of the topic screens' pictures: clear of menu set 0's and of the sets TEAM SETUP draws
// from GS memory (campaign_menu_pictures.cpp), and of each other (a topic screen draws its rows
// with its panel's title and menu sets 0 and 1).
constexpr std::uint32_t kInformationRowsPage = 378, kAdviceRowsPage = 382;
constexpr std::uint32_t kInformationTitlePage = 386, kAdviceTitlePage = 392;
// The deployment scene's entries before INFORMATION's files.
constexpr std::uint32_t kSceneEntries = 12;
// Where the BRIEFING scene's prompt arrow stands while it waits for cross.
constexpr std::int32_t kBriefingPromptX = 590, kBriefingPromptY = 400;
// The deployment menu's sets of the panels: menu set 2 for INFORMATION, 3 for ADVICE.
constexpr std::uint32_t kInformationPanelSet = 2, kAdvicePanelSet = 3;

IndexPicture topic_row(const std::string& text) { return menu_band(128, 16, text, ink::kNavy, ink::kCyan, ink::kWhite); }

std::vector<std::uint8_t> rows_file(const std::vector<std::string>& topics, std::uint32_t page) {
    std::vector<IndexPicture> pictures;
    for (const std::string& t : topics) pictures.push_back(topic_row(t));
    return menu_chain(pictures, page);
}

std::vector<std::uint8_t> title_chain(const std::string& title, std::uint32_t page) {
    // The title, then two sprites the panel's layout places and queues too: clear.
    return menu_chain({menu_band(128, 16, title, ink::kDarkNavy, ink::kGreen, ink::kYellow), IndexPicture(8, 8),
                       IndexPicture(8, 8)},
                      page);
}

}  // namespace

const std::vector<std::string>& campaign_information_topics() {
    static const std::vector<std::string> topics = {"THE BEACON", "THE ENEMY", "THE GROUND"};
    return topics;
}

const std::vector<std::string>& campaign_advice_topics() {
    static const std::vector<std::string> topics = {"KEEP CLOSE", "LOCK ON", "USE COVER"};
    return topics;
}

std::vector<std::uint8_t> information_rows_bank_file() {
    return rows_file(campaign_information_topics(), kInformationRowsPage);
}

std::vector<std::uint8_t> advice_rows_bank_file() { return rows_file(campaign_advice_topics(), kAdviceRowsPage); }

MsgSceneArchive::Scene campaign_deployment_scene(std::uint32_t stage, bool later_cycle) {
    MsgScriptBuilder script;
    const std::uint32_t entries = kSceneEntries + static_cast<std::uint32_t>(campaign_information_topics().size());
    // Entry 0, the deployment menu's BRIEFING, plays until cross (wait mode -1, its prompt arrow at
    // the screen's lower right); the others close by themselves after 20 frames.
    script.entry(MsgScriptEntry().wait(0xFFFFFFFFu).step(MsgCode().op("wait", {kBriefingPromptX, kBriefingPromptY}).end()));
    for (std::uint32_t e = 1; e < entries; ++e)
        script.entry(MsgScriptEntry().wait(20).step(MsgCode().op("wait", {0, 0}).end()));
    MsgSceneArchive::Scene scene(2, stage);
    if (later_cycle) scene.later_cycle();
    scene.with_script(script.build()).with_bank_file(1, information_rows_bank_file()).with_bank_file(2, advice_rows_bank_file());
    return scene;
}

void add_topic_panel_pictures(DeploymentScreenFiles& f) {
    const std::uint32_t information = DeploymentScreenFiles::kMenuSetEntry[kInformationPanelSet];
    const std::uint32_t advice = DeploymentScreenFiles::kMenuSetEntry[kAdvicePanelSet];
    if (f.banks[information] != 3 || f.banks[advice] != 3) throw std::logic_error("the topic panels' sets");
    f.chains[information] = title_chain("INFORMATION", kInformationTitlePage);
    f.chains[advice] = title_chain("ADVICE", kAdviceTitlePage);
    // The title over the panel (x 175..617, y 63..397), the other two off its way.
    const std::vector<SpriteLayoutRow> rows = {{396, 80, 0, 1.0f, 1.0f}, {396, 40, 0, 1.0f, 1.0f}, {396, 40, 0, 1.0f, 1.0f}};
    for (const std::uint32_t set : {kInformationPanelSet, kAdvicePanelSet}) {
        f.menu_layouts[set] = rows;
        f.menu_layout_flags[set] = 0;
    }
}

std::string topic_help_line(std::uint32_t n) {
    switch (n) {
        case 9: return "INFORMATION  READ A FILE";
        case 10: return "BACK TO THE DEPLOYMENT MENU";
        case 11: return "ADVICE  HEAR A HINT";
        case 12: return "BACK TO THE DEPLOYMENT MENU";
        default: return {};
    }
}

void add_topic_words(FrontEndData& data) {
    const auto topics = static_cast<std::uint16_t>(campaign_advice_topics().size());
    for (const std::uint32_t m : {1u, 2u}) {
        data.put16(scene_ee::kAdviceTopicCounts + 2 * m, topics);
        data.put16(scene_ee::kAdviceTopicMasks + 2 * m, static_cast<std::uint16_t>((1u << topics) - 1));
    }
    for (std::uint16_t j = 0; j < topics; ++j) data.put16(scene_ee::kAdviceRowSprites + 2u * j, j);
    data.put_float(scene_ee::kAdviceHelpY, 392.0f).put_float(scene_ee::kInformationHelpY, 392.0f);
}

}  // namespace mr::test
