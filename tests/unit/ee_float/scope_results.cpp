// Built with optimisation (the other test sources are not), so that the compiler is free to
// schedule what it can: an operation of the scope written as plain arithmetic would be computed
// after the scope's restore, where its result is first needed, in the mode in force then, or
// folded at compile time where its result is exact but for the flushing of denormals.
#include "tests/unit/ee_float/scope_results.hpp"

#include "game/machine/ee_float.hpp"

namespace mr::test {
namespace {

float one() { return 1.0f; }
float three() { return 3.0f; }
float tenth() { return eefp::from_bits(0x3DCCCCCD); }
float half_and_three_ulps() { return eefp::from_bits(0x3F000003); }
float smallest_normal() { return eefp::from_bits(0x00800000); }
float smallest_denormal() { return eefp::from_bits(0x00000001); }

}  // namespace

ScopeResults ee_operations_in_a_scope() {
    // The results stay in registers until the scope has ended: nothing but the operations' own
    // asm statements holds them inside it.
    float quotient, product, sum, converted, flushed_result, flushed_input;
    {
        EeFpuScope scope;
        quotient = eefp::divss(one(), three());
        product = eefp::mulss(tenth(), three());
        sum = ee_add(one(), half_and_three_ulps());
        converted = eefp::cvtsi2ss(0x7FFFFFFF);
        flushed_result = eefp::mulss(smallest_normal(), 0.5f);
        flushed_input = eefp::mulss(smallest_denormal(), 8388608.0f);
    }
    return {quotient, product, sum, converted, flushed_result, flushed_input};
}

}  // namespace mr::test
