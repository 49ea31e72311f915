#pragma once
#include "platform/a.h"
#include <box2d/box2d.h>
