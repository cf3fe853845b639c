#pragma once
// Everything the package PKG_QPX00200 exports to the host and to sibling modules: its entry
// points and its module-level variables.
#include "shared/EntryPoints.h"
#include "shared/ModuleVariables.h"
