/*
 * Sets up the emulated memory that SUPPORT reads, runs one of its steps for a single frame, and
 * reads back what the step left there. The setters write straight into that memory, so they must
 * be called before the frame they are meant to affect. State stays in memory between frames, which
 * lets a test step the screen repeatedly and watch its phases change.
 */
#pragma once
// TEAM SETUP's rig (team_setup_rig.hpp) with SUPPORT's objects (support_data.hpp), pilot 0 selected
// on the class-0 tab, and helpers that set items, offers and supply slots and run SUPPORT's steps.

#include "game/frontend/item_tables.hpp"
#include "game/frontend/support_ee.hpp"
#include "game/machine/pad_report.hpp"
#include "tests/support/support_data.hpp"
#include "tests/unit/team_setup/team_setup_rig.hpp"

#include <initializer_list>
#include <vector>

namespace mr::test {

struct SupportRig : TeamSetupRig {
    using S = SupportObjects;

    // Starts with the word at zero, which leaves the tab bit clear, and with pilot 0 offering
    // nothing, so a test sees only the offers it adds.
    explicit SupportRig(GameOptions options = {})
        : TeamSetupRig(0, 6, std::move(options), [](FrontEndData& d) { put_support(d); }) {
        ee().write32(support_ee::kWord, 0);
        offer(0, {});
    }

    // Item `id`'s entry and its value word (kind 2 shows a count).
    void item(std::int32_t id, std::uint8_t cost, std::uint8_t amount, std::uint8_t type, std::uint8_t grade = 0,
              std::uint16_t kind = 0) const {
        const std::uint32_t e = item_entry_address(id);
        ee().write8(e + 0, cost);
        ee().write8(e + 1, amount);
        ee().write8(e + 2, type);
        ee().write8(e + 3, grade);
        // Each class has its own value table, but the index is the full id, not the id within the
        // class. Item 65 is class 1, so its word is at kValues1 + 390.
        const std::uint32_t values[3] = {item_ee::kValues0, item_ee::kValues1, item_ee::kValues2};
        ee().write16(values[item_class(id)] + 6 * static_cast<std::uint32_t>(id), kind);
    }
    // Pilot p's current loadout block offers exactly `ids`; its supply capacity.
    std::uint32_t block(std::int32_t p) const { return roster_address() + 2244u * static_cast<std::uint32_t>(p); }
    // Clears all 160 flags first, so a second call replaces the earlier offers instead of adding
    // to them. Ids must be 0 to 159.
    void offer(std::int32_t p, std::initializer_list<std::int32_t> ids) const {
        for (std::uint32_t id = 0; id < 160; ++id) ee().write8(block(p) + 61 + id, 0);
        for (const std::int32_t id : ids) ee().write8(block(p) + 61 + static_cast<std::uint32_t>(id), 1);
    }
    void capacity(std::int32_t p, std::uint8_t cap) const { ee().write8(block(p) + 45, cap); }
    // Pilot 0's ten slots: `ids` then 255.
    void slots(std::initializer_list<std::int32_t> ids) const {
        // Takes at most ten ids. With {1, 2, 3}, slots 0 to 2 are filled and slots 3 to 9 get 255.
        std::uint32_t i = 0;
        for (const std::int32_t id : ids) ee().write8(roster_ee::kSupplyLists + i++, static_cast<std::uint8_t>(id));
        for (; i < 10; ++i) ee().write8(roster_ee::kSupplyLists + i, 255);
    }
    // Returns the ten raw bytes, with empty slots still showing as 255.
    std::vector<std::int32_t> slots() const {
        std::vector<std::int32_t> out;
        for (std::uint32_t i = 0; i < 10; ++i) out.push_back(ee().read8(roster_ee::kSupplyLists + i));
        return out;
    }

    // Running in a mode.
    void in_mode(std::uint8_t mode) const {
        // State 1 is what the opening reaches when its fade ends; writing it here skips that phase
        // and the list clearing that comes with it.
        ee().write8(support_ee::kState, 1);
        ee().write8(support_ee::kMode, mode);
    }
    void choice(std::int16_t cursor, std::int16_t scroll) const {
        ee().write16(support_ee::kChoiceCursor, static_cast<std::uint16_t>(cursor));
        ee().write16(support_ee::kChoiceScroll, static_cast<std::uint16_t>(scroll));
    }
    // The cast through int16_t restores the sign, so a stored 0xFFFF reads as -1 and not 65535.
    std::int32_t choice_cursor() const { return static_cast<std::int16_t>(ee().read16(support_ee::kChoiceCursor)); }
    std::int32_t choice_scroll() const { return static_cast<std::int16_t>(ee().read16(support_ee::kChoiceScroll)); }
    std::uint8_t mode() const { return ee().read8(support_ee::kMode); }
    void set_cursor(std::uint32_t offset, std::int32_t n) const {
        ee().write8(O::list(offset) + ui_lists::kCursor, static_cast<std::uint8_t>(n));
    }

    // Goes through the opening, running and closing phases, and returns true only on the frame
    // where the closing ends.
    bool screen(std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return f.support_screen(roster()); });
    }
    bool support_frame(std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return f.support_frame(roster()); });
    }
    std::int32_t choices(std::uint8_t mode, std::uint16_t pressed = 0) {
        return frame(pressed, [&](const FrontEnd& f) { return f.support_choices(roster(), mode); });
    }

    // A sprite's grey level (its red byte) and its place in pixels.
    std::uint8_t red(std::uint32_t sprite) const { return ee().read8(sprite + 52); }
    // Positions are stored as signed sixteenths of a pixel, so a raw 2704 is pixel 169.
    std::int32_t x(std::uint32_t sprite) const { return static_cast<std::int16_t>(ee().read16(sprite + 20)) / 16; }
    std::int32_t y(std::uint32_t sprite) const { return static_cast<std::int16_t>(ee().read16(sprite + 22)) / 16; }
};

}  // namespace mr::test
