#pragma once
// The small archive most tests of this area use.

#include "tests/support/cda_archive_builder.hpp"

#include <string>

namespace mr::test {

inline CdaArchiveBuilder sample_archive() {
    CdaArchiveBuilder cda;
    cda.add("usr/ovo/dat/pak/TITLE.PAK", "title bytes");  // offset 0, 11 bytes
    cda.add("usr/ovo/dat/a.mfb", std::string(300, 'm'));  // offset 11, 300 bytes
    cda.add("usr/ovo/dat/empty.tib", "");
    return cda;
}

}  // namespace mr::test
