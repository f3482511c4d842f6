// The ROUTE SETUP map's marker models: a marker instance set up from its source model through the
// model instance code, with the draw array of the frame's parity.
#include "game/frontend/front_end.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/effects/model_instances.hpp"

namespace mr {

void FrontEnd::map_marker_setup(std::uint32_t instance, std::uint32_t source) const {
    instance_setup_model(*boot, {instance, source, 0, 0, ee.read8(kEeFrameParity)});
}

}  // namespace mr
