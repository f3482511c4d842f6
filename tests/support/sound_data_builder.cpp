/*
 * Builds the game's sound files byte by byte in memory. SoundArchiveBuilder collects entries and
 * their data, and its write step serialises one entry list into two tables, so index i means the
 * same sound in the executable's records and in the voice information file. IecsBankBuilder
 * gathers samples and splits first and lays out the header only when asked, linking split, sample
 * set, sample and VAG item by index. The remaining functions make the pieces that go into such
 * entries: ADPCM blocks, effect tables and interleaved streams.
 */
#include "tests/support/sound_data_builder.hpp"

#include "tests/support/le_bytes.hpp"

#include <stdexcept>

namespace mr::test {

namespace {

constexpr std::size_t kSector = 2048;
constexpr std::size_t kRecordsOffset = 0x16B100;

// Writes a fixed-width name field and grows the buffer only when it is too short. New bytes are
// zero, while bytes already there after the name keep their values. A name of exactly `width`
// characters fits but has no terminating zero.
void put_name(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& name, std::size_t width) {
    if (name.size() > width) throw std::logic_error("sound fixture: name too long: " + name);
    if (bytes.size() < at + width) bytes.resize(at + width, 0);
    std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A chunk: 12 bytes of tag, the highest item index, the item offsets (relative to the chunk),
// then the items. A null item is absent.
std::vector<std::uint8_t> chunk(const char* tag,
                                const std::vector<std::optional<std::vector<std::uint8_t>>>& items) {
    // The data follows a 16-byte header and one offset word per item. With two items of 8 bytes
    // each, the items lie at 24 and 32 and the chunk is 40 bytes long.
    std::vector<std::uint8_t> c(16 + 4 * items.size(), 0);
    // Eight characters are read whatever the tag, so a shorter one needs padding, as "IECStes "
    // has with its trailing space. Bytes 8 to 11 stay zero.
    std::copy(tag, tag + 8, c.begin());
    // This is the highest index, not a count, so the list must hold at least one item: an empty
    // one would wrap to 0xFFFFFFFF.
    put_le32(c, 12, static_cast<std::uint32_t>(items.size() - 1));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) {
            // An absent item keeps its slot, so later items keep their indices, but it adds no
            // bytes.
            put_le32(c, 16 + 4 * i, 0xFFFFFFFF);
            continue;
        }
        // The offset is the chunk's size before the item is appended, which is where the item will
        // start.
        put_le32(c, 16 + 4 * i, static_cast<std::uint32_t>(c.size()));
        c.insert(c.end(), items[i]->begin(), items[i]->end());
    }
    return c;
}

}  // namespace

std::vector<std::uint8_t> adpcm_block(std::uint8_t header, std::uint8_t flags,
                                      const std::array<std::uint8_t, 28>& nibbles) {
    std::vector<std::uint8_t> b(16, 0);
    b[0] = header;
    b[1] = flags;
    // The nibble played first goes into the low half of the byte: nibbles 1 and 2 give 0x21. Only
    // the low four bits of each input count.
    for (std::size_t i = 0; i < 14; ++i)
        b[2 + i] = static_cast<std::uint8_t>((nibbles[2 * i] & 0xF) | ((nibbles[2 * i + 1] & 0xF) << 4));
    return b;
}

std::vector<std::uint8_t> adpcm_constant_blocks(std::size_t count, std::uint8_t nibble, std::uint8_t shift,
                                                std::uint8_t last_flags) {
    std::array<std::uint8_t, 28> nibbles;
    nibbles.fill(nibble);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        // The shift alone serves as the header byte, which means filter 0 as long as the shift is
        // below 16. A count of 0 returns no blocks, and then `last_flags` is not used.
        const auto b = adpcm_block(shift, i + 1 == count ? last_flags : 0, nibbles);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::vector<SoundEntryFields> voice_entries(std::uint32_t count) {
    std::vector<SoundEntryFields> voices(count);
    for (SoundEntryFields& v : voices) {
        v.kind = 1;
        v.priority = 1;
        v.wait = 100;
        v.byte_size = 48000;
    }
    return voices;
}

std::vector<std::uint8_t> vcinfo_file(const std::vector<SoundEntryFields>& entries,
                                      std::optional<std::uint32_t> count) {
    std::vector<std::uint8_t> f;
    // An explicit count changes only this word. The records written still follow `entries`, so a
    // test can make the two disagree.
    put_le32(f, 0, count.value_or(static_cast<std::uint32_t>(entries.size())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Records follow the count word directly: entry 1 starts at byte 28 and its name at byte
        // 40.
        const std::size_t at = 4 + 24 * i;
        put_le32(f, at, entries[i].priority);
        put_le32(f, at + 4, entries[i].wait);
        put_le32(f, at + 8, entries[i].kind);
        put_name(f, at + 12, entries[i].name, 12);
    }
    return f;
}

std::vector<std::uint8_t> sound_records(const std::vector<SoundEntryFields>& entries) {
    // Five words and a 44-byte name fill each 64-byte record exactly, so record 1 starts at byte
    // 64.
    std::vector<std::uint8_t> records(64 * entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 64 * i;
        put_le32(records, at, entries[i].start_sector);
        put_le32(records, at + 4, entries[i].sector_count);
        put_le32(records, at + 8, entries[i].rate);
        put_le32(records, at + 12, entries[i].channels);
        put_le32(records, at + 16, entries[i].byte_size);
        put_name(records, at + 20, entries[i].record_name, 44);
    }
    return records;
}

void add_sound_records(BootElfBuilder& boot, const std::vector<SoundEntryFields>& entries) {
    boot.patch(kRecordsOffset, sound_records(entries));
}

SoundArchiveBuilder& SoundArchiveBuilder::add(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                              bool by_sectors) {
    SoundEntryFields e;
    e.name = name;
    e.record_name = name + ".snd";
    // The archive's size is a whole number of sectors between calls, so this division is exact.
    e.start_sector = static_cast<std::uint32_t>(archive_.size() / kSector);
    e.byte_size = static_cast<std::uint32_t>(bytes.size());
    // Rounds up to whole sectors: 3000 bytes take 2 sectors, so an entry at sector 0 is followed
    // by one at sector 2. Empty data takes none, and the next entry then starts at the same
    // sector.
    const std::size_t sectors = (bytes.size() + kSector - 1) / kSector;
    e.sector_count = by_sectors ? static_cast<std::uint32_t>(sectors) : 0;
    archive_.insert(archive_.end(), bytes.begin(), bytes.end());
    // Zero padding up to the sector's end restores the whole-sector size that the next call's
    // start sector relies on.
    archive_.resize((e.start_sector + sectors) * kSector, 0);
    entries_.push_back(e);
    return *this;
}

SoundArchiveBuilder& SoundArchiveBuilder::add_effect_bank(const IecsBankBuilder& bank,
                                                          const std::vector<EffectFields>& effects) {
    add("morvex00_hd", bank.hd());
    add("morvex00_bd", bank.bd());
    return add("qel00se_ik", effect_table(effects));
}

SoundArchiveBuilder& SoundArchiveBuilder::add_raw(const SoundEntryFields& fields) {
    entries_.push_back(fields);
    return *this;
}

void SoundArchiveBuilder::write(const TempDir& dir, bool with_archive) const {
    BootElfBuilder boot;
    add_sound_records(boot, entries_);
    boot.write(dir);
    dir.write("VCINFO00.IK", vcinfo_file(entries_));
    if (with_archive) dir.write("SX_SOUND.BIN", archive_);
}

int IecsBankBuilder::add_sample(const Sample& sample) {
    samples_.push_back(sample);
    // The offset must be taken before the blocks are appended. The returned index is the value a
    // split's `sample` field expects.
    sample_offsets_.push_back(static_cast<std::uint32_t>(bd_.size()));
    bd_.insert(bd_.end(), sample.adpcm.begin(), sample.adpcm.end());
    return static_cast<int>(samples_.size() - 1);
}

IecsBankBuilder& IecsBankBuilder::add_split(const Split& split) {
    splits_.push_back(split);
    return *this;
}

std::vector<std::uint8_t> IecsBankBuilder::hd() const {
    if (splits_.empty()) throw std::logic_error("IecsBankBuilder: program 0 needs a split");
    // Program 0: split table right after the 8-byte program header, 20-byte entries.
    std::vector<std::uint8_t> program(8 + 20 * splits_.size(), 0);
    put_le32(program, 0, 8);
    // Holds the highest split index rather than the number of splits, like the chunk headers, in a
    // single byte.
    program[4] = static_cast<std::uint8_t>(splits_.size() - 1);
    program[5] = 20;
    std::vector<std::optional<std::vector<std::uint8_t>>> sets;
    for (std::size_t d = 0; d < splits_.size(); ++d) {
        const Split& s = splits_[d];
        const std::size_t at = 8 + 20 * d;
        // Split d refers to set d, so the loop must push exactly one set per split, an absent one
        // included, or later splits would point at the wrong set.
        put_le16(program, at, static_cast<std::uint16_t>(d));
        program[at + 2] = s.key_low;
        program[at + 4] = s.key_high;
        program[at + 16] = s.volume;
        // The cast keeps the two's complement bits: a transpose of -1 is stored as 0xFF.
        program[at + 18] = static_cast<std::uint8_t>(s.transpose);
        if (s.sample < 0) {
            sets.push_back(std::nullopt);
        } else {
            std::vector<std::uint8_t> set(8, 0);
            put_le16(set, 4, static_cast<std::uint16_t>(s.sample));
            sets.push_back(set);
        }
    }
    std::vector<std::optional<std::vector<std::uint8_t>>> samples, vags;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        std::vector<std::uint8_t> item(20, 0);
        put_le16(item, 0, static_cast<std::uint16_t>(i));
        item[11] = samples_[i].base_key;
        item[16] = samples_[i].sample_volume;
        samples.push_back(item);
        std::vector<std::uint8_t> vag(8, 0);
        // An override changes only the recorded offset. The sample's blocks stay where they were
        // stored in the BD data.
        put_le32(vag, 0, samples_[i].bd_offset.value_or(sample_offsets_[i]));
        put_le16(vag, 4, samples_[i].rate);
        vags.push_back(vag);
    }
    // A chunk needs at least one item, so a bank without samples gets one absent item in both
    // chunks, with a highest index of 0.
    if (samples.empty()) samples.push_back(std::nullopt), vags.push_back(std::nullopt);

    std::vector<std::uint8_t> hd(80, 0);
    const char* tags[] = {"IECSsreV", "IECSdaeH"};
    std::copy(tags[0], tags[0] + 8, hd.begin());
    std::copy(tags[1], tags[1] + 8, hd.begin() + 16);
    const std::vector<std::uint8_t> chunks[4] = {chunk("IECSgorP", {program}), chunk("IECStes ", sets),
                                                 chunk("IECSlpmS", samples), chunk("IECSigaV", vags)};
    for (int i = 0; i < 4; ++i) {
        // Recorded before the chunk is appended, so the word holds the chunk's start. The program
        // chunk therefore lies at 80, right after the header.
        put_le32(hd, kChunkOffsetWords[i], static_cast<std::uint32_t>(hd.size()));
        hd.insert(hd.end(), chunks[i].begin(), chunks[i].end());
    }
    return hd;
}

std::vector<std::uint8_t> effect_table(const std::vector<EffectFields>& effects,
                                       std::optional<std::uint32_t> count) {
    std::vector<std::uint8_t> t;
    put_le32(t, 0, count.value_or(static_cast<std::uint32_t>(effects.size())));
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const std::size_t at = 4 + 20 * i;
        put_le32(t, at, effects[i].note);
        put_le32(t, at + 4, effects[i].loop);
        put_le32(t, at + 8, static_cast<std::uint32_t>(effects[i].volume));
        put_le32(t, at + 12, static_cast<std::uint32_t>(effects[i].max_distance));
        put_le32(t, at + 16, static_cast<std::uint32_t>(effects[i].priority));
    }
    return t;
}

std::vector<std::uint8_t> stream_entry(std::uint32_t rate, std::uint32_t channels, std::uint32_t interleave,
                                       const std::vector<std::uint8_t>& body,
                                       std::optional<std::uint32_t> body_size) {
    // The header occupies a whole sector, mostly zeros, which puts the body at byte 2048.
    std::vector<std::uint8_t> e(kSector, 0);
    const char* shd = "SShd";
    const char* sbd = "SSbd";
    std::copy(shd, shd + 4, e.begin());
    put_le32(e, 4, 24);
    put_le32(e, 8, 16);
    put_le32(e, 12, rate);
    put_le32(e, 16, channels);
    put_le32(e, 20, interleave);
    std::copy(sbd, sbd + 4, e.begin() + 32);
    put_le32(e, 36, body_size.value_or(static_cast<std::uint32_t>(body.size())));
    e.insert(e.end(), body.begin(), body.end());
    return e;
}

std::vector<std::uint8_t> interleave_rows(const std::vector<std::vector<std::uint8_t>>& channel_blocks,
                                          std::uint32_t interleave) {
    std::vector<std::uint8_t> body;
    // The first channel's length sets the number of rows, so extra data in a longer channel is
    // left out. An empty channel list throws from at(). With an interleave of 16, two channels of
    // 32 bytes give 64 bytes in the order A0, B0, A1, B1.
    for (std::size_t at = 0; at < channel_blocks.at(0).size(); at += interleave)
        for (const auto& blocks : channel_blocks) {
            if (blocks.size() < at + interleave)
                throw std::logic_error("interleave_rows: a channel ends inside a row");
            body.insert(body.end(), blocks.begin() + static_cast<std::ptrdiff_t>(at),
                        blocks.begin() + static_cast<std::ptrdiff_t>(at + interleave));
        }
    return body;
}

}  // namespace mr::test
