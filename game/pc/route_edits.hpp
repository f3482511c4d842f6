#pragma once
// The route edits: mission edit lines with the verbs "start" (x z [heading h]), "waypoint" (w x z)
// and "hold", applied inside the squad set-up once every group has picked its route and the route
// table is filled, before the squads are placed on their routes. A line names a group and edits
// the route that group picked in this boot; a route that two or more groups picked is never
// edited. Cells of the AI grid's outer frame and blocked cells (flags 0x21) are refused, and a
// heading must lie in the facing range -7..8.

#include "game/machine/boot_image.hpp"

namespace mr {

void apply_route_edits(BootImage& boot);

}  // namespace mr
