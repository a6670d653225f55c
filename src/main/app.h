#pragma once

#include "main/startup.h"
