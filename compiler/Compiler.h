#pragma once

// The compiler's public face: program model, catalogue, scanner, named parameters, checks and
// the compile driver.

#include "compiler/Catalogue.h"
#include "compiler/Checks.h"
#include "compiler/Compile.h"
#include "compiler/Model.h"
#include "compiler/NamedParams.h"
#include "compiler/Scanner.h"
