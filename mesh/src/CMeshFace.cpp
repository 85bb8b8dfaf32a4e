#include "mesh/CMeshFace.h"

namespace kelo {

CMeshFace::~CMeshFace() = default;

}  // namespace kelo
