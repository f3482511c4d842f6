// The emulated IOP sound driver: four stream slots behind the game's remote-procedure-call
// commands. Streams are not read from the disc here: a started stream gets a playing time computed
// from its sound record and is counted down frame by frame, so the game's stream logic sees it
// start, play and finish.
#include "game/audio/ee_sound.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mr {

using namespace ee_sound;

namespace {

// Command groups (the command without its low four bits).
constexpr std::uint32_t kCmdSync = 0xA0;
constexpr std::uint32_t kCmdOutputMode = 0x80E0;
constexpr std::uint32_t kCmdStreamStop = 0x8530;
constexpr std::uint32_t kCmdStatus = 0x8550;
constexpr std::uint32_t kCmdPause = 0x8560;
constexpr std::uint32_t kCmdResume = 0x8570;
constexpr std::uint32_t kCmdStreamStart = 0x85B0;

// A started slot moves from 0x300 through 0x200 to 0x100, and the stream logic tells the states
// apart by their second byte.
constexpr std::uint32_t kSlotFinished = 0x100;
constexpr std::uint32_t kSlotPlaying = 0x200;
constexpr std::uint32_t kSlotStarting = 0x300;
// A stopped stream that may fade keeps playing for at most this many frames.
constexpr std::int64_t kFadeTailFrames = 71;

// The driver hands its audible work on as requests: kind 5 starts a stream, 6 stops one, 7 pauses,
// 8 resumes and 9 carries the output mode.
SoundRequest request(std::uint8_t kind) {
    SoundRequest r;
    r.kind = kind;
    return r;
}

}  // namespace

// The memory is held by value, but the slots and the request list are kept as pointers, so both
// must outlive the driver.
template <class Memory>
EeSoundDriver<Memory>::EeSoundDriver(Memory memory, StreamSlotTable& slots,
                                     std::vector<SoundRequest>& requests, EmulationNote emulation_note,
                                     NoteSink note_sink, bool fade_tail)
    : mem_(std::move(memory)),
      slots_(&slots),
      requests_(&requests),
      emulation_note_(std::move(emulation_note)),
      note_sink_(std::move(note_sink)),
      fade_tail_(fade_tail) {}

// Carries out one command at once and leaves its reply in EE memory as well as in the return
// value. Commands that leave the switch by break are acknowledged with 1; status and stream start
// reply with a value of their own.
template <class Memory>
std::int32_t EeSoundDriver<Memory>::iop_sound_rpc(std::uint32_t command, std::uint32_t argument) {
    // The low four bits are split off before the choice: 0x8535 gives group 0x8530, a stream stop,
    // with fade 5.
    const std::uint32_t group = command & ~0xFu;
    switch (group) {
        case kCmdSync:
            break;
        case kCmdOutputMode: {
            SoundRequest r = request(9);
            r.param = argument;
            append(r);
            break;
        }
        case kCmdStreamStop:
            stream_stop_slot(argument, command & 0xF);
            break;
        // All four state words are refreshed, though only slot 0's is returned. A slot not in use
        // is reported as finished, so a channel that points to it is released by the next update.
        case kCmdStatus: {
            for (std::uint32_t i = 0; i < 4; ++i) {
                const StreamSlot& slot = (*slots_)[i];
                mem_.write32(kReplyWord + 4 * i, slot.active ? slot.state : kSlotFinished);
            }
            return static_cast<std::int32_t>(mem_.read32(kReplyWord));
        }
        case kCmdPause:
        case kCmdResume:
            // A slot number above 3 changes nothing and queues no request, yet is still
            // acknowledged with 1. For a valid number the request goes out even if the slot is
            // idle.
            if (argument < 4) {
                StreamSlot& slot = (*slots_)[argument];
                if (slot.active) slot.paused = group == kCmdPause ? 1 : 0;
                SoundRequest r = request(group == kCmdPause ? 7 : 8);
                r.channel = argument;
                append(r);
            }
            break;
        case kCmdStreamStart: {
            const std::int32_t slot = stream_start(argument);
            mem_.write32(kReplyWord, static_cast<std::uint32_t>(slot));
            return slot;
        }
        // An unknown command returns 0 and leaves the reply word as it was.
        default:
            note("IOP sound RPC " + std::to_string(command));
            return 0;
    }
    mem_.write32(kReplyWord, 1);
    return 1;
}

// Ends the slot's playing time and always queues the stop request for a valid index. The slot
// stays active in the finished state, which the status command reports and stream_start accepts as
// free.
template <class Memory>
void EeSoundDriver<Memory>::stream_stop_slot(std::uint32_t index, std::uint32_t fade) {
    if (index >= 4) return;
    StreamSlot& slot = (*slots_)[index];
    if (slot.active) {
        // Only a stream already playing gets a tail. With 500 frames left it is cut to 71, with 30
        // left it keeps 30; slot_countdown then finishes it. A stream still starting ends at once.
        if (fade_tail_ && fade != 0 && slot.state == kSlotPlaying) {
            slot.frames_left = std::min(slot.frames_left, kFadeTailFrames);
        } else {
            slot.state = kSlotFinished;
            slot.frames_left = 0;
        }
    }
    SoundRequest r = request(6);
    r.param = fade;
    r.channel = index;
    append(r);
}

// Takes the address of a sound record, claims a slot and returns its index, which the caller keeps
// to poll or stop the stream. A slot is free when it is inactive or finished.
template <class Memory>
std::int32_t EeSoundDriver<Memory>::stream_start(std::uint32_t record) {
    std::uint32_t index = 0;
    while (index < 4 && (*slots_)[index].active && (*slots_)[index].state != kSlotFinished) ++index;
    // With all four slots running, slot 0 is taken over and its old stream state is overwritten.
    if (index == 4) {
        note("IOP stream driver: no free channel");
        index = 0;
    }
    const std::uint32_t rate = mem_.read32(record + 8);
    std::uint32_t channels = mem_.read32(record + 12);
    // A channel count of 0 counts as 1, which also keeps the division below defined.
    if (channels <= 1) channels = 1;
    const std::uint32_t size = mem_.read32(record + 16);

    StreamSlot& slot = (*slots_)[index];
    slot.active = 1;
    slot.no_countdown = 0;
    slot.state = kSlotStarting;
    // The shift by 6 divides by the 64-byte record size, so the record at kSoundRecords + 192 is
    // entry 3.
    slot.entry = static_cast<std::int32_t>((record - kSoundRecords) >> 6);
    slot.paused = 0;
    // PS-ADPCM holds 28 samples in every 16 bytes; 59.94 frames a second.
    slot.frames_left = 0;
    // With a rate of 0 the length stays 0: the stream still passes through starting and playing,
    // and finishes on its first playing countdown.
    if (rate != 0) {
        // The size covers all channels, so it is divided among them first. For example, 16000
        // bytes in one channel at 28000 Hz are 1000 blocks or 28000 samples, one second, which
        // gives 59.94 and rounds up to 60 frames.
        const double frames = double(size) / double(channels) * 0.0625 * 28.0 / double(rate) * 59.94;
        slot.frames_left = static_cast<std::int64_t>(std::ceil(frames));
    }

    SoundRequest r = request(5);
    r.id = static_cast<std::uint32_t>(slot.entry);
    r.channel = index;
    append(r);
    if (emulation_note_)
        emulation_note_("IOP stream driver emulated (playback length from the request block; no CD delay)");
    return static_cast<std::int32_t>(index);
}

// Moves each running slot one state or one step onward. Paused slots keep both their state and
// their remaining frames, so a resumed stream goes on where it was.
template <class Memory>
void EeSoundDriver<Memory>::slot_countdown(std::int64_t step) {
    for (StreamSlot& slot : *slots_) {
        if (!slot.active || slot.no_countdown || slot.paused) continue;
        if (slot.state == kSlotStarting) {
            slot.state = kSlotPlaying;  // no time passes in this frame
        } else if (slot.state == kSlotPlaying) {
            slot.frames_left -= step;
            // The last frame counts in full: 2 frames left at step 1 become 1, still playing, then
            // 0, finished. A step larger than the rest also finishes the slot.
            if (slot.frames_left < 1) slot.state = kSlotFinished;
        }
    }
}

// ---- The stream queue and channels ------------------------------------------------------------
//
// StreamQueueNode (36 bytes): +0 0 free / 0x100 queued, +4 entry n, +8 EE address of the directory
// entry, +12 clock when queued, +16 repeat flag, +20 u8 96, +21 u8 64, +24 0x4000, +28 previous
// node, +32 next node. The queue runs from the head sentinel to the tail sentinel, most urgent
// (smallest priority number) first, equal priorities in arrival order.
// StreamChannelRecord (32 bytes): +0 0 idle / 0x100 busy, +4 entry, +8 IOP slot, +12 last slot
// status, +16 directory entry address, +20 repeat flag, +24..+31 copied from the node's +20..+27.
// Directory entry (24 bytes): +0 priority, +4 wait time in units of 6 clock ticks, +8 channel kind
// (1 the single channel, 2 or more the pair, anything else cannot play).

namespace {

constexpr std::uint32_t kQueued = 0x100;
constexpr std::uint32_t kBusy = 0x100;
constexpr std::uint32_t kPrev = 28;
constexpr std::uint32_t kNext = 32;
// The open ends of the queue. Forward walks begin at the head's next link, backward walks at the
// tail's previous link; in an empty queue each leads straight to the other sentinel.
constexpr std::uint32_t kHeadNext = kQueueHead + kNext;
constexpr std::uint32_t kTailPrev = kQueueTail + kPrev;
// The three channels in the order every loop takes them: the pair, then the single channel.
constexpr std::uint32_t kChannels[3] = {kChannelPair, kChannelPair + kChannelSize, kChannelSingle};

}  // namespace

// The clock is reached through a pointer word in EE memory. While that pointer is 0 the time reads
// as 0, so requests queued then do not age.
template <class Memory>
std::uint32_t EeSoundDriver<Memory>::clock() {
    const std::uint32_t at = mem_.read32(kClockAddress);
    return at == 0 ? 0 : mem_.read32(at);
}

// The priority is the first word of a directory entry, compared as a signed number; callers pass
// the entry's address, not that of the node or channel.
template <class Memory>
std::int32_t EeSoundDriver<Memory>::priority_of(std::uint32_t entry_address) {
    return static_cast<std::int32_t>(mem_.read32(entry_address));
}

// The sign is tested before the cast, since a negative number would otherwise turn into a huge
// index.
template <class Memory>
bool EeSoundDriver<Memory>::entry_valid(std::int32_t n) {
    return n >= 0 && static_cast<std::uint32_t>(n) < mem_.read32(kDirectory);
}

// Finds the most urgent request for an entry. The same entry may be queued more than once, as
// stream_enqueue does not look for duplicates.
template <class Memory>
std::uint32_t EeSoundDriver<Memory>::queued_node(std::int32_t n) {
    std::uint32_t node = mem_.read32(kHeadNext);
    for (std::uint32_t seen = 0; node != kQueueTail && seen < kQueueNodeCount; ++seen) {
        if (static_cast<std::int32_t>(mem_.read32(node + 4)) == n) return node;
        node = mem_.read32(node + kNext);
    }
    return 0;
}

// The counter rises before the request is checked, so it also counts requests that stream_request
// then refuses.
template <class Memory>
bool EeSoundDriver<Memory>::start_entry(std::int32_t kind, std::int32_t entry, std::uint32_t repeat) {
    if (mem_.read32(kStreamEnable + 4 * static_cast<std::uint32_t>(kind)) == 0) return false;
    mem_.write32(kStreamCounter, mem_.read32(kStreamCounter) + 1);
    return stream_request(entry, repeat);
}

// Picks the channels by the entry's kind, then asks for admission and only on success queues the
// request. True means queued, not playing: update starts the stream later.
template <class Memory>
bool EeSoundDriver<Memory>::stream_request(std::int32_t n, std::uint32_t repeat) {
    if (!entry_valid(n)) return false;
    const std::uint32_t entry = directory_entry(static_cast<std::uint32_t>(n));
    const auto kind = static_cast<std::int32_t>(mem_.read32(entry + 8));
    if (kind == 1) return stream_admit(entry, kChannelSingle, 1) && stream_enqueue(entry, n, repeat);
    if (kind >= 2) return stream_admit(entry, kChannelPair, 2) && stream_enqueue(entry, n, repeat);
    return false;
}

// Decides whether a request may queue. It passes if no channel of its kind is busy, if it
// displaces a less urgent stream, or if its entry allows waiting.
template <class Memory>
bool EeSoundDriver<Memory>::stream_admit(std::uint32_t entry, std::uint32_t first_channel,
                                         std::uint32_t channels) {
    bool busy_seen = false;
    for (std::uint32_t i = 0; i < channels; ++i) {
        const std::uint32_t channel = first_channel + kChannelSize * i;
        if (mem_.read32(channel) == 0) continue;
        busy_seen = true;
        // Only a strictly smaller number displaces: priority 3 stops a stream of 5, but not
        // another of 3. The channel's repeat flag is left alone, so a displaced looping stream
        // asks to be queued again once update sees it finished.
        if (priority_of(entry) < priority_of(mem_.read32(channel + 16))) {
            // Preempted: the channel stays busy until the update sees its slot finished.
            iop_sound_rpc(kCmdStreamStop, mem_.read32(channel + 8));
            return true;
        }
    }
    // Behind busy channels of equal or greater urgency, a wait time of 0 or less means play now or
    // not at all.
    return !busy_seen || static_cast<std::int32_t>(mem_.read32(entry + 4)) > 0;
}

// Puts the request into the first free node and links it in by priority. It fails only when no
// node is free and none can be given up.
template <class Memory>
bool EeSoundDriver<Memory>::stream_enqueue(std::uint32_t entry, std::int32_t n, std::uint32_t repeat) {
    const std::int32_t priority = priority_of(entry);
    std::uint32_t node = 0;
    for (std::uint32_t k = 0; k < kQueueNodeCount && node == 0; ++k) {
        const std::uint32_t candidate = kQueueNodes + kQueueNodeSize * k;
        if (mem_.read32(candidate) == 0) node = candidate;
    }
    if (node == 0) {
        // Full: the least urgent queued request (the oldest of equals) makes room, unless it is
        // more urgent than the new one.
        std::uint32_t least = 0;
        std::int32_t least_priority = 0;
        std::uint32_t at = mem_.read32(kHeadNext);
        for (std::uint32_t seen = 0; at != kQueueTail && seen < kQueueNodeCount; ++seen) {
            const std::int32_t p = priority_of(mem_.read32(at + 8));
            // The strict comparison keeps the first node met among equals, and the walk runs in
            // arrival order, so that is the oldest.
            if (least == 0 || p > least_priority) {
                least = at;
                least_priority = p;
            }
            at = mem_.read32(at + kNext);
        }
        // With 5 as the least urgent queued priority, a new request of 5 replaces it and one of 6
        // is refused.
        if (least == 0 || least_priority < priority) return false;
        // The node must leave the list before the search below, or the new request could be linked
        // next to itself.
        queue_unlink(least);
        node = least;
    }

    // From the last node towards the head, past every node less urgent than the new one.
    std::uint32_t after = mem_.read32(kTailPrev);
    // With 2, 5, 5, 8 queued, a new 5 passes the 8 and stops at the second 5, so it lands between
    // them. If the walk exceeds the node limit, the request goes to the front.
    for (std::uint32_t seen = 0; after != kQueueHead; ++seen) {
        if (seen == kQueueNodeCount) {
            after = kQueueHead;
            break;
        }
        if (!(priority < priority_of(mem_.read32(after + 8)))) break;
        after = mem_.read32(after + kPrev);
    }

    mem_.write32(node, kQueued);
    mem_.write32(node + 4, static_cast<std::uint32_t>(n));
    mem_.write32(node + 8, entry);
    mem_.write32(node + 12, clock());
    mem_.write32(node + 16, repeat);
    mem_.write8(node + 20, 96);
    mem_.write8(node + 21, 64);
    mem_.write32(node + 24, 0x4000);
    // The old successor is read before the link to it is overwritten. Because sentinels stand at
    // both ends, the same four writes serve an empty queue, the front and the back.
    const std::uint32_t before = mem_.read32(after + kNext);
    mem_.write32(node + kPrev, after);
    mem_.write32(node + kNext, before);
    mem_.write32(before + kPrev, node);
    mem_.write32(after + kNext, node);
    return true;
}

// Frees the node and joins its neighbours. The node must be linked: a free one has links of 0, and
// the joining writes would land at addresses 28 and 32.
template <class Memory>
void EeSoundDriver<Memory>::queue_unlink(std::uint32_t node) {
    mem_.write32(node, 0);
    const std::uint32_t prev = mem_.read32(node + kPrev);
    const std::uint32_t next = mem_.read32(node + kNext);
    mem_.write32(prev + kNext, next);
    mem_.write32(next + kPrev, prev);
    mem_.write32(node + kPrev, 0);
    mem_.write32(node + kNext, 0);
}

template <class Memory>
void EeSoundDriver<Memory>::queue_reset(std::int32_t argument) {
    if (argument != -1) {
        note("FUN_00118168 priority purge");
        return;
    }
    // Joining the sentinels empties the list, and clearing each node's state makes it free for
    // stream_enqueue. Channels are not touched, so streams already playing go on.
    mem_.write32(kTailPrev, kQueueHead);
    mem_.write32(kHeadNext, kQueueTail);
    for (std::uint32_t k = 0; k < kQueueNodeCount; ++k) {
        const std::uint32_t node = kQueueNodes + kQueueNodeSize * k;
        mem_.write32(node, 0);
        mem_.write32(node + kPrev, 0);
        mem_.write32(node + kNext, 0);
    }
}

// Drops the first request, in queue order, that has waited longer than its directory entry allows.
template <class Memory>
void EeSoundDriver<Memory>::queue_expire() {
    const std::uint32_t now = clock();
    std::uint32_t node = mem_.read32(kHeadNext);
    for (std::uint32_t seen = 0; node != kQueueTail && seen < kQueueNodeCount; ++seen) {
        // The subtraction is done in 64 bits, so a clock that has gone back gives a negative age
        // instead of a huge one that would expire the request.
        const std::int64_t age = std::int64_t{now} - std::int64_t{mem_.read32(node + 12)};
        const auto wait = static_cast<std::int32_t>(mem_.read32(mem_.read32(node + 8) + 4));
        // The division drops the remainder: with a wait of 10, an age of 65 ticks gives 10 and
        // stays, while 66 gives 11 and expires.
        if (wait < age / 6) {
            queue_unlink(node);
            return;  // at most one request expires per frame
        }
        node = mem_.read32(node + kNext);
    }
}

// Answers 0 for silent, 1 for waiting or starting, 2 for playing and -1 for an unknown state. A
// negative n asks about all streams together, where any busy channel counts as 2.
template <class Memory>
std::int32_t EeSoundDriver<Memory>::stream_status(std::int32_t n) {
    if (n < 0) {
        for (const std::uint32_t channel : kChannels)
            if (mem_.read32(channel) != 0) return 2;
        return mem_.read32(kHeadNext) != kQueueTail ? 1 : 0;
    }
    // The channel playing (or that last played) the entry: the single channel first.
    std::uint32_t channel = 0;
    // A channel keeps its entry number after finishing, so a match may be an old stream; its last
    // status then tells that it is over.
    for (const std::uint32_t c : {kChannels[2], kChannels[0], kChannels[1]}) {
        if (static_cast<std::int32_t>(mem_.read32(c + 4)) == n) {
            channel = c;
            break;
        }
    }
    const std::uint32_t status = channel != 0 ? mem_.read32(channel + 12) : 0;
    // A queued request outranks the channel's status, so an entry that is playing and also queued
    // again reports 1.
    if (queued_node(n) != 0) return 1;
    if (channel == 0) return 0;
    if (status == 0) return 1;  // not reported yet
    switch (status & 0xFF00) {
        case 0x100:
            return 0;
        case 0x200:
        case 0x500:
            return 2;
        case 0x300:
        case 0x400:
            return 1;
        default:
            return -1;
    }
}

// Stops the entry where it is playing, or else removes its most urgent queued request. When a
// channel is stopped, a queued copy of the same entry remains. False means that the entry was
// found in neither place.
template <class Memory>
bool EeSoundDriver<Memory>::stream_stop(std::int32_t n, std::uint32_t fade) {
    const std::uint32_t command = kCmdStreamStop | (fade & 0xF);
    for (const std::uint32_t channel : kChannels) {
        if (mem_.read32(channel) != 0 && static_cast<std::int32_t>(mem_.read32(channel + 4)) == n) {
            mem_.write32(channel + 20, 0);  // a looping stream does not come back
            return iop_sound_rpc(command, mem_.read32(channel + 8)) != 0;
        }
    }
    const std::uint32_t node = queued_node(n);
    if (node == 0) return false;
    queue_unlink(node);
    return true;
}

// Repeat flags are cleared before the stops, so update does not queue looping streams again, and
// the waiting requests are dropped as well. The channels stay busy until update sees their slots
// finished.
template <class Memory>
void EeSoundDriver<Memory>::stream_stop_all(std::uint32_t fade) {
    const std::uint32_t command = kCmdStreamStop | fade;
    for (const std::uint32_t channel : kChannels) {
        if (mem_.read32(channel) == 0) continue;
        mem_.write32(channel + 20, 0);
        iop_sound_rpc(command, mem_.read32(channel + 8));
    }
    queue_reset(-1);
}

template <class Memory>
void EeSoundDriver<Memory>::streams_pause(std::int32_t index) {
    // The command itself comes from a table in the game's data, picked by the low eight bits of
    // the index, so that table decides what the busy channels' slots are told.
    const std::uint32_t command =
        mem_.read32(kPauseCommands + 4 * (static_cast<std::uint32_t>(index) & 0xFF));
    for (const std::uint32_t channel : kChannels)
        if (mem_.read32(channel) != 0) iop_sound_rpc(command, mem_.read32(channel + 8));
}

// The order matters: overdue requests go first so that they cannot start, then finished channels
// are released, and last one waiting request may start. A channel released here, or a loop queued
// again, can therefore be used in the same frame.
template <class Memory>
void EeSoundDriver<Memory>::update() {
    if (mem_.read8(kSoundReady) == 0) return;
    queue_expire();
    // Refreshes the four state words that the loop below reads by slot number.
    iop_sound_rpc(kCmdStatus, 0);

    for (const std::uint32_t channel : kChannels) {
        if (mem_.read32(channel) == 0) continue;
        const std::uint32_t slot = mem_.read32(channel + 8);
        const std::uint32_t status = mem_.read32(kReplyWord + 4 * slot);
        mem_.write32(channel + 12, status);
        if (((status >> 8) & 0xFF) != 1) continue;
        // The channel is made idle before the repeat is considered, so a looping stream does not
        // find its own old channel busy in stream_admit.
        mem_.write32(channel, 0);  // finished
        const auto n = static_cast<std::int32_t>(mem_.read32(channel + 4));
        if (mem_.read32(channel + 20) == 0 || !entry_valid(n)) continue;
        // A looping stream is queued again, without the enable check and the count.
        const std::uint32_t entry = directory_entry(static_cast<std::uint32_t>(n));
        const auto kind = static_cast<std::int32_t>(mem_.read32(entry + 8));
        if (kind == 1) {
            if (stream_admit(entry, kChannelSingle, 1)) stream_enqueue(entry, n, 1);
        } else if (kind >= 2) {
            if (stream_admit(entry, kChannelPair, 2)) stream_enqueue(entry, n, 1);
        }
    }

    // One start a frame, the pair and the single channel taking turns.
    const std::uint8_t turn = mem_.read8(kAlternation);
    // The turn passes on even if nothing starts, so a side whose channels are all busy does not
    // hold up the other.
    mem_.write8(kAlternation, turn ^ 1u);
    std::uint32_t target = 0;
    std::int32_t wanted = 0;
    if (turn == 1) {
        if (mem_.read32(kChannelSingle) != 0) return;
        target = kChannelSingle;
        wanted = 1;
    } else {
        for (const std::uint32_t channel : {kChannels[0], kChannels[1]}) {
            if (mem_.read32(channel) == 0) {
                target = channel;
                break;
            }
        }
        if (target == 0) return;
        wanted = 2;
    }

    std::uint32_t node = mem_.read32(kHeadNext);
    std::uint32_t seen = 0;
    for (; node != kQueueTail && seen < kQueueNodeCount; ++seen) {
        // The list is sorted by urgency, so the first match is the most urgent request of the
        // wanted kind.
        if (static_cast<std::int32_t>(mem_.read32(mem_.read32(node + 8) + 8)) == wanted) break;
        node = mem_.read32(node + kNext);
    }
    // A match leaves the loop before the count rises, so a count of 16 always means that no node
    // matched.
    if (node == kQueueTail || seen == kQueueNodeCount) return;

    const std::uint32_t n = mem_.read32(node + 4);
    mem_.write32(target, kBusy);
    mem_.write32(target + 4, n);
    mem_.write8(sound_record(n) + 20, 0);
    // The returned slot index ties the channel to the driver; status polls, stops and pauses all
    // go through it.
    mem_.write32(target + 8, static_cast<std::uint32_t>(iop_sound_rpc(kCmdStreamStart, sound_record(n))));
    // Clears the previous stream's status. Until the next update polls the slot, stream_status
    // takes this 0 as starting.
    mem_.write32(target + 12, 0);
    mem_.write32(target + 16, mem_.read32(node + 8));
    mem_.write32(target + 20, mem_.read32(node + 16));
    for (std::uint32_t i = 0; i < 8; ++i) mem_.write8(target + 24 + i, mem_.read8(node + 20 + i));
    queue_unlink(node);
}

namespace {

// A queue node or sentinel as the set-up leaves it: free, entry -1, no links.
template <class Memory>
void write_node(Memory& ee, std::uint32_t node) {
    ee.write32(node, 0);
    ee.write32(node + 4, 0xFFFFFFFF);
    ee.write32(node + 8, 0);
    ee.write32(node + 12, 0);
    ee.write32(node + 16, 0);
    ee.write8(node + 20, 96);
    ee.write8(node + 21, 64);
    ee.write32(node + 24, 0x4000);
    ee.write32(node + 28, 0);
    ee.write32(node + 32, 0);
}

// An idle channel that never played: entry and IOP slot -1.
template <class Memory>
void write_channel(Memory& ee, std::uint32_t channel) {
    ee.write32(channel, 0);
    ee.write32(channel + 4, 0xFFFFFFFF);
    ee.write32(channel + 8, 0xFFFFFFFF);
    ee.write32(channel + 12, 0);
    ee.write32(channel + 16, 0);
    ee.write32(channel + 20, 0);
    ee.write8(channel + 24, 96);
    ee.write8(channel + 25, 64);
    ee.write32(channel + 28, 0x4000);
}

}  // namespace

// Each sentinel and node is written in full first, because write_node clears the links; joining
// the two sentinels before that would be undone.
template <class Memory>
void stream_queue_setup(Memory& ee) {
    write_node(ee, kQueueHead);
    write_node(ee, kQueueTail);
    ee.write32(kQueueHead + 32, kQueueTail);
    ee.write32(kQueueTail + 28, kQueueHead);
    for (std::uint32_t k = 0; k < kQueueNodeCount; ++k) write_node(ee, kQueueNodes + kQueueNodeSize * k);
    // The single channel's record directly follows the pair (0x2C5290 + 2 * 32 = 0x2C52D0), so one
    // stride reaches all three.
    for (std::uint32_t c = 0; c < 3; ++c) write_channel(ee, kChannelPair + kChannelSize * c);
}

// The template bodies are only in this source file, so both memory types are instantiated here for
// the callers that see just the header.
template void stream_queue_setup(EeView&);
template void stream_queue_setup(SimMemory&);

template class EeSoundDriver<EeView>;
template class EeSoundDriver<SimMemory>;

}  // namespace mr
