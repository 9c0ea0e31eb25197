#pragma once

#include <string_view>

#include "tests/support/TempFolder.h"

namespace qx::settings::testing {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The file the editor creates at first start, written out by hand.
inline constexpr std::string_view kCreatedFile =
    "[Options]\r\n"
    "LogParameters=1\r\n"
    "LogFunctions=1\r\n"
    "AutoSave=1\r\n"
    "AutoSaveTime=5\r\n"
    "AutoLoad=1\r\n"
    "AutoLoadFile=c:\\\r\n"
    "DebugFile=1\r\n"
    "SaveComp=1\r\n"
    "CommentLine=50\r\n"
    "ProgQx0=0\r\n"
    "ProgQx1=0\r\n"
    "ProgQx2=0\r\n"
    "ProgQx3=0\r\n"
    "ProgQx4=0\r\n"
    "ProgQx5=0\r\n"
    "ProgQx6=0\r\n"
    "ProgQx7=0\r\n"
    "ProgQx8=0\r\n"
    "ProgQx9=0\r\n"
    "ProgQx10=0\r\n"
    "ProgQx11=0\r\n"
    "ProgQx12=0\r\n"
    "ProgQx13=0\r\n"
    "ProgQx14=0\r\n"
    "ProgQx15=0\r\n"
    "AutoConnect=0\r\n"
    "CommandHelp=0\r\n"
    "ConUsb=0\r\n"
    "ConRS=1\r\n"
    "ConCom=0\r\n"
    "ConBr=0\r\n";

}  // namespace qx::settings::testing
