// What the scan probe and its child program agree on: the program's name
// (beside the libraries), the descriptor it answers on, and the answer
// lines: "P <phase>" as each plug-in phase starts, then "R <ok> <id>" and
// "N <name>".
#pragma once

#define KOR_VST_PROBE_NAME "kestrune_vstprobe"
#define KOR_VST_PROBE_FD 3
