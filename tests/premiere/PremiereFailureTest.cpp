#include "PremiereTestSupport.h"
