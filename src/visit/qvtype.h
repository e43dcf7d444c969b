// Every record the BBS shares with its doors, in one include.
#pragma once

#include "visit/qvtype_basic.h"
#include "visit/qvtype_config.h"
#include "visit/qvtype_misc.h"
#include "visit/qvtype_node.h"
#include "visit/qvtype_user.h"
