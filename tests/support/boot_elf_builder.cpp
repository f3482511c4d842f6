/*
 * Assembles a small 32-bit MIPS ELF executable in memory, with an optional file table inside its
 * first loaded image. The setters only record rows, segments and edits; build() then produces the
 * bytes from them and changes nothing in the builder, so it can be called repeatedly. It places
 * the table image first, then the segments in the order they were added, then the program headers
 * once the offsets are known. Recorded edits come last, so they can damage any part of the
 * finished file.
 */
#include "tests/support/boot_elf_builder.hpp"

#include <map>
#include <stdexcept>

namespace mr::test {

namespace {

constexpr std::size_t kElfHeaderSize = 52;
constexpr std::size_t kProgramHeaderSize = 32;
constexpr std::size_t kTableOffset = 0x15ECF8;
constexpr std::size_t kRowSize = 12;
constexpr std::size_t kNamesOffset = 0x167214;  // the smallest executable the table needs
constexpr std::uint32_t kImageFileOffset = 0x1000;
constexpr std::uint32_t kImageAddress = 0x100000;

void grow_to(std::vector<std::uint8_t>& bytes, std::size_t size) {
    if (bytes.size() < size) bytes.resize(size, 0);
}

std::size_t align16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

}  // namespace

// Rows nobody sets keep the filler name with offset and size 0, so the table is always full
// length.
BootElfBuilder::BootElfBuilder() : rows_(kRowCount, Row{kFillerName, 0, 0, false, 0}) {}

// With no table, the calls that set rows throw, and the file holds only headers and added
// segments.
BootElfBuilder BootElfBuilder::bare() {
    BootElfBuilder b;
    b.table_ = false;
    b.rows_.clear();
    return b;
}

// Takes the next row in turn. set_row does not move this counter, so a later add_file that reaches
// the same row replaces it.
BootElfBuilder& BootElfBuilder::add_file(const std::string& name, std::uint32_t offset, std::uint32_t size) {
    if (next_row_ >= kRowCount) throw std::logic_error("BootElfBuilder: the file table is full");
    return set_row(next_row_++, name, offset, size);
}

BootElfBuilder& BootElfBuilder::set_row(std::uint32_t row, const std::string& name, std::uint32_t offset,
                                        std::uint32_t size) {
    if (!table_ || row >= kRowCount) throw std::logic_error("BootElfBuilder: no such table row");
    rows_[row] = Row{name, offset, size, false, 0};
    return *this;
}

// Call this after set_row, which resets the row to an address derived from its name. The row keeps
// its offset and size, but its name is no longer written on its behalf.
BootElfBuilder& BootElfBuilder::set_row_name_address(std::uint32_t row, std::uint32_t name_address) {
    if (!table_ || row >= kRowCount) throw std::logic_error("BootElfBuilder: no such table row");
    rows_[row].raw_address = true;
    rows_[row].name_address = name_address;
    return *this;
}

BootElfBuilder& BootElfBuilder::add_load(std::uint32_t address, std::vector<std::uint8_t> bytes,
                                         std::uint32_t mem_size) {
    Segment s;
    s.header.address = address;
    // The size has to be read before the bytes are moved away below.
    s.header.file_size = static_cast<std::uint32_t>(bytes.size());
    // A memory size below the file size, such as 0, is raised to it, so a segment never claims
    // less memory than it has bytes.
    s.header.mem_size = mem_size > s.header.file_size ? mem_size : s.header.file_size;
    s.bytes = std::move(bytes);
    segments_.push_back(std::move(s));
    return *this;
}

// The header is written exactly as given, with no bytes placed for it, so it can describe ranges
// the file does not hold.
BootElfBuilder& BootElfBuilder::add_header(const ElfProgramHeader& header) {
    Segment s;
    s.raw = true;
    s.header = header;
    segments_.push_back(std::move(s));
    return *this;
}

BootElfBuilder& BootElfBuilder::patch(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    edits_.push_back(Edit{false, offset, bytes});
    return *this;
}

// A size beyond the end of the file at that point extends it with zeros instead.
BootElfBuilder& BootElfBuilder::truncate(std::size_t size) {
    edits_.push_back(Edit{true, size, {}});
    return *this;
}

std::size_t BootElfBuilder::program_header_count() const { return segments_.size() + (table_ ? 1 : 0); }

std::vector<std::uint8_t> BootElfBuilder::build() const {
    const std::size_t count = program_header_count();
    // The headers must end before the table image at 0x1000, which leaves room for 126 of them: 52
    // + 126 * 32 = 4084. The limit holds for a bare file too.
    if (kElfHeaderSize + count * kProgramHeaderSize > kImageFileOffset)
        throw std::logic_error("BootElfBuilder: too many program headers");

    std::vector<std::uint8_t> file(kElfHeaderSize + count * kProgramHeaderSize, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};  // 32-bit, little-endian, version 1
    std::copy(std::begin(ident), std::end(ident), file.begin());
    put_le16(file, 0x10, 2);  // executable
    put_le16(file, 0x12, 8);  // MIPS
    put_le32(file, 0x14, 1);
    put_le32(file, 0x18, kImageAddress + 8);  // entry point (not read by the loader)
    put_le32(file, 0x1C, kProgramHeaderOffset);
    put_le16(file, 0x28, kElfHeaderSize);
    put_le16(file, 0x2A, kProgramHeaderSize);
    put_le16(file, 0x2C, static_cast<std::uint16_t>(count));

    std::vector<ElfProgramHeader> headers;
    if (table_) {
        // Names first (each distinct name once), then the rows that point at them.
        grow_to(file, kNamesOffset);
        std::map<std::string, std::uint32_t> name_addresses;
        for (const Row& row : rows_) {
            // Rows with a raw address get no entry in the map; the row loop below does not look
            // them up.
            if (row.raw_address || name_addresses.count(row.name)) continue;
            const std::size_t at = file.size();
            file.insert(file.end(), row.name.begin(), row.name.end());
            file.push_back(0);
            // Turns a file offset into a load address: the first name, at 0x167214, gets 0x266214.
            name_addresses[row.name] = static_cast<std::uint32_t>(at - kImageFileOffset + kImageAddress);
        }
        for (std::uint32_t i = 0; i < kRowCount; ++i) {
            const Row& row = rows_[i];
            const std::size_t at = kTableOffset + i * kRowSize;
            put_le32(file, at, row.offset);
            put_le32(file, at + 4, row.size);
            put_le32(file, at + 8, row.raw_address ? row.name_address : name_addresses.at(row.name));
        }
        // Measured before any segment is appended, so the table image covers the table and its
        // names but none of the segments.
        const auto image_size = static_cast<std::uint32_t>(file.size() - kImageFileOffset);
        headers.push_back(ElfProgramHeader{1, kImageFileOffset, kImageAddress, image_size, image_size});
    }
    for (const Segment& s : segments_) {
        ElfProgramHeader h = s.header;
        if (!s.raw) {
            // Padding comes before the offset is taken, so a file of 0x167219 bytes puts the next
            // segment at 0x167220.
            file.resize(align16(file.size()), 0);
            h.offset = static_cast<std::uint32_t>(file.size());
            file.insert(file.end(), s.bytes.begin(), s.bytes.end());
        }
        headers.push_back(h);
    }
    // The table image, when present, is header 0 and moves the added segments up by one.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const std::size_t at = kProgramHeaderOffset + i * kProgramHeaderSize;
        put_le32(file, at, headers[i].type);
        put_le32(file, at + 4, headers[i].offset);
        put_le32(file, at + 8, headers[i].address);
        put_le32(file, at + 12, headers[i].address);  // physical address (not read)
        put_le32(file, at + 16, headers[i].file_size);
        put_le32(file, at + 20, headers[i].mem_size);
        put_le32(file, at + 24, 7);     // flags (not read)
        put_le32(file, at + 28, 0x10);  // alignment (not read)
    }

    // Edits run in call order. truncate(100) followed by a one-byte patch at 200 gives 201 bytes,
    // with zeros from 100 to 199.
    for (const Edit& e : edits_) {
        if (e.cut) {
            file.resize(e.offset);
        } else {
            grow_to(file, e.offset + e.bytes.size());
            std::copy(e.bytes.begin(), e.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(e.offset));
        }
    }
    return file;
}

std::filesystem::path BootElfBuilder::write(const TempDir& dir, const std::filesystem::path& rel) const {
    return dir.write(rel, build());
}

}  // namespace mr::test
