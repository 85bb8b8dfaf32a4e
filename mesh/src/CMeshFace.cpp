#include "mesh/CMeshFace.h"

CMeshFace::~CMeshFace() = default;
