// EE operations made inside an EeFpuScope whose results are read only after the scope has ended.
#pragma once

#include <cstdint>

namespace mr::test {

struct ScopeResults {
    float quotient;        // 1 / 3
    float product;         // 0.1f x 3
    float sum;             // ee_add(1, 0.5 + 3 x 2^-24)
    float converted;       // 2^31 - 1 as a float
    float flushed_result;  // 2^-126 x 0.5, a denormal result
    float flushed_input;   // 2^-149 x 2^23, a denormal operand
};

// Compiled with optimisation, from constants the compiler sees, and returned after the scope.
ScopeResults ee_operations_in_a_scope();

}  // namespace mr::test
