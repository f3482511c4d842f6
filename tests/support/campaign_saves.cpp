/*
 * Draws the memory-card screens, the save/load menu and the training offer as lettered test
 * pictures, and writes the data words and files that put them on screen. The picture functions
 * turn a sprite number into an IndexPicture; add_campaign_saves_files runs them in four groups
 * that share a running GS page and one run of CLUT blocks. add_campaign_initial_save copies what
 * the FrontEndData holds at the call, so later changes to the save do not reach its copies.
 */
#include "tests/support/campaign_saves.hpp"

#include "game/frontend/save_data.hpp"
#include "game/frontend/save_files.hpp"
#include "game/frontend/ui_boot.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_script_builder.hpp"
#include "tests/support/text_fixtures.hpp"

#include <stdexcept>
#include <vector>

namespace mr::test {

namespace {

// The CLUTs of the card pictures, on the last GS page, clear of every image.
constexpr std::uint16_t kCardClutBlock = 16320;

// The centre of message sprite n on the screen.
struct CardMessagePlace {
    std::int16_t x, y;
};
CardMessagePlace card_message_place(std::uint32_t n) {
    if (n == 0) return {460, 24};
    if (n == 1) return {460, 48};
    if (n >= 31 && n <= 33) return {320, 390};
    return {320, 350};
}

}  // namespace

std::string card_message_text(std::uint32_t n) {
    // The questions and reports of the LOAD and SAVE screens by the sprite that shows them; the
    // sprites the screens do not show carry their number.
    struct Named {
        std::uint32_t n;
        const char* text;
    };
    static constexpr Named kNamed[] = {
        {0, "MEMORY CARD"},
        {1, "MEMORY CARD (8MB)"},
        {17, "CHOOSE A FILE"},
        {18, "LOAD THIS FILE?"},
        {19, "LOADING..."},
        {20, "LOADED"},
        {21, "LOAD FAILED"},
        {22, "SAVE TO THIS FILE?"},
        {23, "OVERWRITE THIS FILE?"},
        {24, "SAVING..."},
        {25, "SAVED"},
        {26, "SAVE FAILED"},
        {28, "QUIT SAVING?"},
        {29, "QUIT LOADING?"},
        {31, "YES: CROSS  NO: TRIANGLE"},
        {32, "OK: CROSS"},
        {33, "CROSS: CHOOSE  TRIANGLE: BACK"},
        {35, "SAVE THE CLEARED CAMPAIGN?"},
    };
    // Numbers without a row fall through to the line below, so each of the 36 sprites has words:
    // 27 gives "MESSAGE 27".
    for (const Named& named : kNamed)
        if (named.n == n) return named.text;
    return "MESSAGE " + std::to_string(n);
}

IndexPicture card_message_picture(std::uint32_t n) {
    return text_picture({card_message_text(n)}, 2, n <= 1 ? ink::kCyan : ink::kWhite);
}

IndexPicture slot_list_picture(std::uint32_t k) {
    switch (k) {
        case 0:
            return text_picture({"LOAD"}, 3, ink::kYellow);
        case 1:
            return text_picture({"SAVE"}, 3, ink::kYellow);
        case 2: {
            // The 512 x 128 picture has its centre at (256, 64), and the frame spans 96 to 448
            // across and 44 to 124 down. Moving it shifts the panel against the row's texts, which
            // are placed from that centre.
            const PictureRect f = kRowPanelFrame;
            IndexPicture p(512, 128);
            p.rect(f.x, f.y, f.width, f.height, ink::kDarkNavy);
            p.frame(f.x, f.y, f.width, f.height, 2, ink::kCyan);
            return p;
        }
        case 3: {
            IndexPicture p(32, 32);
            p.disc(16, 16, 14, ink::kYellow);
            p.text_centred(16, 13, "CL", 1, ink::kBlack);
            return p;
        }
        default: {  // 4 up, 5 down
            IndexPicture p(32, 32);
            if (k == 4)
                p.triangle(16, 2, 30, 29, 2, 29, ink::kCyan);
            else
                p.triangle(2, 2, 30, 2, 16, 29, ink::kCyan);
            return p;
        }
    }
}

IndexPicture save_menu_picture(std::uint32_t k) {
    switch (k) {
        case 0: {
            IndexPicture p(256, 128, ink::kDarkNavy);
            p.frame(0, 0, 256, 128, 3, ink::kCyan);
            return p;
        }
        case 1:
            return text_picture({"SAVE / LOAD"}, 3, ink::kYellow);
        case 2:
            return text_picture({"SAVE"}, 2, ink::kWhite);
        case 3:
            return text_picture({"LOAD"}, 2, ink::kWhite);
        case 4:
            return text_picture({"EXIT"}, 2, ink::kWhite);
        default: {
            IndexPicture p(16, 16);
            p.triangle(2, 1, 14, 8, 2, 15, ink::kRed);
            return p;
        }
    }
}

std::vector<std::uint8_t> campaign_situation_script() {
    // The question's lines, then the choice, its answer the row + 1 (0 while open).
    MsgCode step;
    for (std::int32_t line = 0; line < static_cast<std::int32_t>(training_offer_question().size()); ++line)
        step.op("text_line", {kOfferQuestionX, kOfferQuestionY + kOfferLineStep * line, line, 0});
    return situation_script(step.op("choice", {kOfferChoiceX, kOfferChoiceY, 1, 0, 1, -1, -1, 0, 0,
                                               kOfferItemStep, static_cast<std::int32_t>(kOfferItems)})
                                .op("wait", {0, 0})
                                .end());
}

std::vector<std::string> training_offer_question() {
    return {"A TRAINING PROGRAM IS READY", "TRAIN BEFORE THE MISSION"};
}

IndexPicture training_offer_item(std::uint32_t k) {
    IndexPicture p(256, 32, ink::kNavy);
    p.frame(0, 0, 256, 32, 1, ink::kCyan);
    p.text_centred(128, (32 - 2 * kGlyphHeight) / 2, k == 0 ? "TAKE THE TRAINING" : "DECLINE", 2, ink::kWhite);
    return p;
}

void add_campaign_card_words(FrontEndData& data) {
    for (std::uint32_t n = 0; n < kCardMessages; ++n) {
        const CardMessagePlace at = card_message_place(n);
        data.put16(kCardSpritePositions + 4 * n, static_cast<std::uint16_t>(at.x))
            .put16(kCardSpritePositions + 4 * n + 2, static_cast<std::uint16_t>(at.y));
    }
    data.put8(kCardMenuItems, 2).put8(kCardMenuItems + 1, 6).put8(kCardMenuItems + 2, 7);
    // Eleven scales rise from 0.5 by 0.05 a step: k = 5 gives 0.75 and k = 10 gives 1. An
    // exclusive bound would end them at 0.95.
    for (std::uint32_t k = 0; k <= 10; ++k)
        data.put_float(kCardPopInScales + 4 * k, 0.5f + 0.05f * static_cast<float>(k));
    // Full for two thirds of the blink, faint for the rest.
    for (std::uint32_t k = 0; k < 30; ++k) data.put8(kCardArrowAlphas + k, k < 20 ? 128 : 32);
    for (std::uint32_t k = 0; k < 5; ++k) data.put_float(kCardTextSizes + 4 * k, kSlotTextSizes[k]);
}

void add_campaign_initial_save(FrontEndData& data) {
    // Both buffers start at zero, so an address the walk does not visit reads as 0 in the copies.
    // Collecting here first also keeps the writes below out of the walk over the data's bytes.
    std::vector<std::uint8_t> header(kSaveHeaderSize, 0), body(kSlotPayloadSize, 0);
    data.for_each_byte([&](std::uint32_t address, std::uint8_t value) {
        if (address >= kEeSaveHeader && address < kEeSaveHeader + header.size())
            header[address - kEeSaveHeader] = value;
        if (address >= kEeSaveData && address < kEeSaveData + body.size())
            body[address - kEeSaveData] = value;
    });
    // A training program is played on the same team and settings as the campaign's start.
    data.put_bytes(kEeTrainingTemplateHeader, header).put_bytes(kEeTrainingTemplateData, body);
    // Set only after the training template is written, so the template keeps the header byte as
    // found and the initial save alone has the bit forced.
    header[0] |= 1;
    data.put_bytes(kEeInitialSaveHeader, header).put_bytes(kEeInitialSaveData, body);
}

void add_campaign_saves_files(FrontEndFiles& files, std::uint32_t first_page) {
    const Palette palette = standard_palette();
    // Holds first_page by reference and gives picture_chain its address as well as its value, so
    // each chain starts where the one before ended. The order of the calls below is therefore the
    // order of the images in GS memory.
    const auto chain = [&](std::uint32_t count, IndexPicture (*picture)(std::uint32_t), std::uint16_t clut) {
        std::vector<IndexPicture> pictures;
        for (std::uint32_t k = 0; k < count; ++k) pictures.push_back(picture(k));
        return picture_chain(pictures, palette, first_page, clut, &first_page);
    };
    files.ui.card_message_chain = chain(kCardMessages, card_message_picture, kCardClutBlock);
    // Each CLUT base skips one block per picture before it: 16320 for the messages, 16356 for the
    // slot list, 16362 for the save menu and 16368 for the two offer items. A group that grows
    // moves the later ones towards the end of GS memory at block 16384.
    files.ui.card_list_chain = chain(kSlotListBanks, slot_list_picture, kCardClutBlock + kCardMessages);
    files.campaign.save_menu_chain =
        chain(kSaveMenuSprites, save_menu_picture, kCardClutBlock + kCardMessages + kSlotListBanks);
    files.campaign.save_menu_rows = static_cast<std::int16_t>(kSaveMenuSprites);
    // In screen pixels at the pictures' own size: the panel in the middle, the heading at its top,
    // the items under it (the cursor is placed beside the chosen item).
    files.campaign.save_menu_layout = {{320, 224}, {320, 184}, {320, 214}, {320, 242}, {320, 270}, {320, 214}};
    files.campaign.situation_script = campaign_situation_script();
    TextSourceWriter question;
    for (const std::string& line : training_offer_question()) question.row(full_width_codes(line)).end_entry();
    files.campaign.situation_text = question.end_text().data();
    files.campaign.situation_choice_bank =
        chain(kOfferItems, training_offer_item, kCardClutBlock + kCardMessages + kSlotListBanks + kSaveMenuSprites);
    // A GS page is 32 blocks, so the limit is 16320 / 32 = 510. first_page is now the next free
    // page: 510 still passes, as the last image then ends on page 509, and 511 throws.
    if (first_page > kCardClutBlock / 32u)
        throw std::logic_error("the card screens' pictures reach the GS page of their CLUTs");
}

}  // namespace mr::test
