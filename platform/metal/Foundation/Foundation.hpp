// Foundation stand-in: the part of the C++ interface to Foundation that the plug-in uses.
#pragma once
#include "NSAutoreleasePool.hpp"
#include "NSError.hpp"
#include "NSObject.hpp"
#include <Foundation/NSBundle.hpp>       // platform/apple: bundles
#include <Foundation/NSProcessInfo.hpp>  // platform/apple: the process information stand-in
#include "NSString.hpp"
#include "NSTypes.hpp"
