#pragma once
// OpenGL with the entry points past 1.1 declared; the GL library exports them all.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
