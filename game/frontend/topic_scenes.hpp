#pragma once
// EE words of the deployment's ADVICE and INFORMATION topic screens and of the scenes played
// before a mission (the deployment briefing, the briefing's situation scene, the training offer).
// The screens keep their whole state here; the objects they draw with were built by the
// pre-mission screens, which leave their addresses in the words below.
//
// What a reader must not miss: a screen's fade-start flag is set at the end of every completed
// fade phase and left set by the caller that enters the screen, so each phase starts its fade in
// its first frame. A screen entered with the flag clear starts no fade.

#include <cstdint>

namespace mr::scene_ee {

// ADVICE: state (0 opening, 1 topics, 2 closing), fade-start flag, topic playing (s16, 0 none).
inline constexpr std::uint32_t kAdviceState = 0x3A8A14;
inline constexpr std::uint32_t kAdviceFadeFlag = 0x3A8A15;
inline constexpr std::uint32_t kAdviceTopic = 0x3A8A16;
// INFORMATION: the same, and its exit row (s16), set by the list refresh.
inline constexpr std::uint32_t kInformationState = 0x3A8A1A;
inline constexpr std::uint32_t kInformationFadeFlag = 0x3A8A1B;
inline constexpr std::uint32_t kInformationTopic = 0x3A8A1C;

// ADVICE topic tables of mission m: s16 topic count at + 2m, u16 topic mask (bits 0..10) at
// + 2m, s16 row sprite of topic j (0..10) at + 2j.
inline constexpr std::uint32_t kAdviceTopicCounts = 0x33A890;
inline constexpr std::uint32_t kAdviceTopicMasks = 0x33A8B0;
inline constexpr std::uint32_t kAdviceRowSprites = 0x33A8D0;
// f32 y of the help line of ADVICE and INFORMATION.
inline constexpr std::uint32_t kAdviceHelpY = 0x3A7CB8;
inline constexpr std::uint32_t kInformationHelpY = 0x3A7CBC;

// The deployment screen's objects (u32 addresses). The topic block holds the topic MenuList at
// +148; the panel's four SpriteSets lie at +0, +48, +96 and +144; the scene's object block (u32 at
// area + 4) holds the topic rows' sets: INFORMATION's at +48, ADVICE's at +96.
inline constexpr std::uint32_t kTopicBlock = 0x3A8AFC;
inline constexpr std::uint32_t kTopicListOffset = 148;
inline constexpr std::uint32_t kPanelBox = 0x3A8B04;  // PacketBuffer
inline constexpr std::uint32_t kHelpField = 0x3A8B28;  // TextField
inline constexpr std::uint32_t kPanelSets = 0x3A8B30;
inline constexpr std::uint32_t kDeploymentScene = 0x3A8B38;  // MsgWorkArea
// Addresses of the layout tables of the panel sets +0, +48, +96 and +144.
inline constexpr std::uint32_t kPanelLayouts = 0x33DA30;

// The deployment briefing: state (0 opening, 1 playing, 2 closing) and fade-start flag; the
// deployment flags word (u16) whose bits 0x800..0x8000 all clear make the next briefing open with
// the quicker fade, which clears the two bytes below and sets bit 0x800.
inline constexpr std::uint32_t kBriefingSceneState = 0x3A8A18;
inline constexpr std::uint32_t kBriefingSceneFadeFlag = 0x3A8A19;
inline constexpr std::uint32_t kDeploymentFlags = 0x313E70;
inline constexpr std::uint16_t kDeploymentBriefed = 0x0800;
inline constexpr std::uint16_t kDeploymentBriefedBits = 0xF800;
inline constexpr std::uint32_t kQuickFadeClearA = 0x3A8A8A;
inline constexpr std::uint32_t kQuickFadeClearB = 0x3A8A8C;

// The situation scene: state and fade-start flag; the briefing screen's scene (its entry 0 is
// the situation talk, entry m the training offer of mission m), its sprite sets (+48 shown here)
// and the address of that set's layout table.
inline constexpr std::uint32_t kSituationState = 0x3A8A78;
inline constexpr std::uint32_t kSituationFadeFlag = 0x3A8A79;
inline constexpr std::uint32_t kBriefingScene = 0x3A8B6C;  // MsgWorkArea
inline constexpr std::uint32_t kBriefingSets = 0x3A8B74;
inline constexpr std::uint32_t kBriefingSetLayout = 0x340684;
// The mission without a situation scene.
inline constexpr std::uint8_t kMissionWithoutSituation = 13;

// The training offer: s32 phase (0 while the question is open, non-zero while the closing fade
// runs; the campaign sets it to 0 before the first call) and s32 answer (the scene result >> 8).
inline constexpr std::uint32_t kTrainingOfferPhase = 0x3A8310;
inline constexpr std::uint32_t kTrainingOfferAnswer = 0x3A8314;

}  // namespace mr::scene_ee

namespace mr {

// FrontEnd::training_offer's result when there is no briefing scene to ask the question with: a
// decline, answered at once (the answer word holds 0).
inline constexpr std::int32_t kTrainingOfferNoScene = -1;

}  // namespace mr
