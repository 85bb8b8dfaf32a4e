#pragma once
// The records a render device takes: matrices, materials and lights.

#include "framework/Light.h"
#include "framework/Material.h"
#include "framework/Matrix.h"
