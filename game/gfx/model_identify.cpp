// Which archive model file an EE model image came from (by the name in the game's tables, else by
// comparing the image word by word with every model file of the archive), and which texture bank
// holds its textures and palettes.
#include "game/gfx/scene_renderer.hpp"

#include "common/le_bytes.hpp"
#include "game/machine/cda_archive.hpp"

#include <cstdarg>
#include <map>
#include <string_view>

namespace mr {

namespace {

// The slash at the end is part of the prefix, so a sibling folder whose name merely begins with
// "dat" does not match.
constexpr std::string_view kDataFolder = "usr/ovo/dat/";
constexpr std::uint32_t kBankSizeLimit = 0x400000;  // coverage considers banks below 4 MiB
// Smallest share of equal words that counts as a match: 900 of 1000 is accepted, 899 is not.
constexpr double kContentMatch = 0.9;

// A note of the identification, when the renderer has somewhere to put notes (null: none).
__attribute__((format(printf, 2, 3))) void note(std::FILE* to, const char* format, ...) {
    if (to == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(to, format, args);
    va_end(args);
}

// The length test keeps prefix and suffix from sharing characters: with a four-character suffix a
// path needs at least 12 + 4 = 16. Files in subfolders pass too.
bool in_data_folder_with(std::string_view path, std::string_view suffix) {
    return path.size() >= kDataFolder.size() + suffix.size() && path.starts_with(kDataFolder) &&
           path.ends_with(suffix);
}

// Whether a record of the bank uploads a CLUT to the block.
bool uploads_clut_to(const TextureBank& bank, std::uint32_t block) {
    // A data_offset of 0 is taken as a record without a CLUT, so its dbp is not compared.
    for (const TextureBankRecord& r : bank.records())
        if (r.clut.data_offset != 0 && r.clut.dbp == block) return true;
    return false;
}

}  // namespace

// Tries the cache, then the name from the type entry, then the content match. Returns an archive
// path, or an empty string when nothing fits; both outcomes are cached under the table word, so
// the costly steps are not repeated for it.
std::string SceneRenderer::identify_model(Simulation& sim, const Simulation::DrawItem& item,
                                          SceneStats& stats) {
    const std::uint32_t a = item.table_word;
    if (a == 0) return {};
    if (const auto cached = name_cache_.find(a); cached != name_cache_.end()) {
        // parts_named counts parts, not models, so a cache hit adds to it as well. named_models_
        // tells names taken from the game's table apart from content matches, which share the
        // cache.
        if (named_models_.count(a)) ++stats.parts_named;
        return cached->second;
    }
    const std::uint32_t t = item.type_entry;
    const std::string name = t ? sim.name_in_table(t, 0) : std::string{};
    if (!name.empty()) {
        const bool in_archive = archive_->find(name) != nullptr;
        bool ok = false;
        if (in_archive) {
            const std::uint32_t ee_bones = sim.read32(a + 4);
            try {
                // A name is accepted only if the loaded file has as many bones as the second word
                // of the EE image states. A load that throws counts as a mismatch, so the content
                // match still gets its turn.
                ok = load_model(name).model->bone_count() == ee_bones;
            } catch (const std::exception&) {
                ok = false;
            }
        }
        if (ok) {
            name_cache_[a] = name;
            named_models_.insert(a);
            ++stats.parts_named;
            return name;
        }
        ++stats.parts_name_failed;
        // One note per type entry, even when several table words lead to the same entry.
        if (warned_records_.insert(t).second)
            note(diagnostics, "record %08X names model '%s' (%s); using the content match instead\n",
                         t, name.c_str(),
                         in_archive ? "bone count differs from the loaded resource" : "not in the archive");
    }
    return match_model_content(sim, a);
}

std::string SceneRenderer::match_model_content(const MemSource& ee, std::uint32_t a) {
    if (a == 0) return {};
    if (const auto cached = name_cache_.find(a); cached != name_cache_.end()) return cached->second;
    gather_model_files();
    const std::uint32_t n = ee.read32(a + 4);
    std::string best;
    double best_score = 0;
    std::vector<std::uint32_t> image;
    for (const ModelFileCandidate& candidate : model_candidates_) {
        const std::uint32_t bones = candidate.bytes.size() >= 8 ? load_le32(candidate.bytes.data() + 4) : 0;
        if (bones != n) continue;
        const std::size_t words = candidate.bytes.size() / 4;
        // The image is read again, from its start, only when a candidate is longer than what is
        // held; shorter candidates are compared with its beginning.
        if (image.size() < words) {
            image.resize(words);
            ee.read_words(a, image.data(), words);
        }
        std::size_t matches = 0;
        for (std::size_t i = 0; i < words; ++i)
            if (image[i] == load_le32(candidate.bytes.data() + 4 * i)) ++matches;
        // The divisor is at least 2, because gather_model_files drops files under 8 bytes.
        const double score = static_cast<double>(matches) / static_cast<double>(words);
        // Strictly greater, so among equally good files the first in archive order stays.
        if (score > best_score) {
            best = candidate.path;
            best_score = score;
        }
    }
    if (best_score < kContentMatch) best.clear();
    // An empty result is stored too, which spares an unmatched image another pass over all
    // candidates.
    name_cache_[a] = best;
    return best;
}

void SceneRenderer::gather_model_files() {
    // Once per renderer, also when no file qualifies: the archive does not change.
    if (model_files_gathered_) return;
    // Collected locally and moved to the member at the end, with the flag set last: if an archive
    // read throws, the next call starts over instead of using a partial list.
    std::vector<ModelFileCandidate> candidates;
    for (const CdaEntry& entry : archive_->entries()) {
        if (!in_data_folder_with(entry.name, ".mfb") && !in_data_folder_with(entry.name, ".tib")) continue;
        std::vector<std::uint8_t> bytes = archive_->read(entry);
        if (bytes.size() < 8) continue;
        const std::uint32_t bones = load_le32(bytes.data() + 4);
        // Bit 31 of the first word is ignored, so 0x80000002 passes like 2. The second word must
        // be a bone count from 1 to kMaxBones.
        if ((load_le32(bytes.data()) & 0x7FFFFFFF) != 2 || bones < 1 || bones > std::uint32_t(kMaxBones))
            continue;
        candidates.push_back({entry.name, std::move(bytes)});
    }
    model_candidates_ = std::move(candidates);
    model_files_gathered_ = true;
}

ModelCacheEntry& SceneRenderer::load_model(const std::string& path) {
    ModelCacheEntry& entry = model_cache_[path];
    if (entry.model) return entry;
    // Built before it is stored: if reading or parsing throws, the entry keeps a null model and
    // the next call tries again.
    auto model = std::make_unique<ModelFile>(archive_->read_asset(path));
    std::set<std::uint32_t> clut_blocks;
    for (const GeometryPrim& prim : model->primitives()) clut_blocks.insert(tex0_cbp(prim.tex0));
    entry.model = std::move(model);
    const std::string base = path.substr(0, path.size() >= 4 ? path.size() - 4 : 0);

    if (!unit_list_ && !unit_list_failed_) {
        try {
            unit_list_ = std::make_unique<UnitList>(*archive_);
        } catch (const std::exception& e) {
            // Remembered so that a list that cannot be read is tried, and noted, once rather than
            // for each model.
            unit_list_failed_ = true;
            note(diagnostics, "unit list not read (%s); texture banks chosen by coverage only\n",
                         e.what());
        }
    }
    if (unit_list_) {
        const std::string b = unit_list_->bank_of(path);
        if (unit_list_->names_several_banks(path))
            note(diagnostics,
                         "%s: the unit list names more than one texture bank; chosen by coverage instead\n",
                         path.c_str());
        if (!b.empty()) {
            // Called for its side effect: it puts the bank, or null if unusable, into bank_cache_
            // for the lookup below. The empty block set makes the result irrelevant.
            bank_covers_model({}, b);
            const TextureBank* bank = bank_cache_[b].get();
            if (!bank) {
                note(
                    diagnostics,
                    "%s: unit-list texture bank %s is missing or not a texture bank; chosen by coverage "
                    "instead\n",
                    path.c_str(), b.c_str());
            } else {
                int textured = 0;
                int missing_total = 0;
                std::map<std::uint32_t, int> missing;  // CBP to triangles
                for (const GeometryPrim& prim : entry.model->primitives()) {
                    if (prim.tex0 == 0) continue;
                    ++textured;
                    const std::uint32_t cbp = tex0_cbp(prim.tex0);
                    if (!uploads_clut_to(*bank, cbp)) {
                        ++missing[cbp];
                        ++missing_total;
                    }
                }
                // Up to a tenth of the textured triangles may lack their CLUT: with 50 textured, 5
                // missing passes (50 >= 50) and 6 does not (50 < 60). A model without textured
                // triangles passes as 0 >= 0.
                if (textured >= 10 * missing_total) {
                    if (missing_total > 0) {
                        std::string blocks;
                        char piece[48];
                        for (const auto& [cbp, count] : missing) {
                            std::snprintf(piece, sizeof piece, " %X (%d triangles)", cbp, count);
                            blocks += piece;
                        }
                        note(
                            diagnostics,
                            "%s: texture bank %s (unit list) does not upload the CLUT block of%s, %d of %d "
                            "textured triangles; those sample the block as the bank leaves it\n",
                            path.c_str(), b.c_str(), blocks.c_str(), missing_total, textured);
                    }
                    entry.bank = b;
                    return entry;
                }
                note(
                    diagnostics,
                    "%s: unit-list texture bank %s lacks the CLUT of %d of %d textured triangles; not used, "
                    "chosen by coverage instead\n",
                    path.c_str(), b.c_str(), missing_total, textured);
            }
        }
    }

    const std::string same_name = base + ".tib";
    // A model that is itself a .tib would name its own file here, so that case is skipped.
    if (same_name != path && archive_->find(same_name) && bank_covers_model(clut_blocks, same_name)) {
        entry.bank = same_name;
        return entry;
    }
    std::vector<std::string> covering;
    // The size test comes before the coverage test, which reads the file on first use; larger
    // files are thus not loaded by this scan.
    for (const CdaEntry& e : archive_->entries())
        if (in_data_folder_with(e.name, ".tib") && e.size < kBankSizeLimit &&
            bank_covers_model(clut_blocks, e.name))
            covering.push_back(e.name);
    // Several covering banks are as undecided as none, so both leave the bank empty.
    if (covering.size() == 1) entry.bank = covering.front();
    return entry;
}

// Requires every block, without the allowance given to the unit list's bank. An empty set is
// covered by any readable bank.
bool SceneRenderer::bank_covers_model(const std::set<std::uint32_t>& clut_blocks, const std::string& path) {
    auto found = bank_cache_.find(path);
    if (found == bank_cache_.end()) {
        std::unique_ptr<TextureBank> bank;
        try {
            const std::vector<std::uint8_t> bytes = archive_->read_asset(path);
            if (bytes.size() > 3 && bytes[2] == 0xC3 && bytes[3] == 0xBE)
                bank = std::make_unique<TextureBank>(bytes);
        } catch (const std::exception&) {
            bank.reset();
        }
        // A null bank is cached as well, so a missing or unsuitable file is not read again.
        found = bank_cache_.emplace(path, std::move(bank)).first;
    }
    const TextureBank* bank = found->second.get();
    if (!bank) return false;
    for (const std::uint32_t block : clut_blocks)
        if (!uploads_clut_to(*bank, block)) return false;
    return true;
}

}  // namespace mr
