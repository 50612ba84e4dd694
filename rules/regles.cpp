#include "regles.h"
