// gongdb: the table tool of the notice board. It creates, checks, repairs,
// fills, empties out, backs up and shows the notice table Gong (Gong.dbf,
// Gong.dbt and the indexes Gong1..3.ndx) that Tavrix.exe serves. Texts on
// the terminal and in exchange files are UTF-8; the table holds CP949.
#include "gongdb/command.h"

int main(int argc, char** argv) { return gongdb::main(argc, argv); }
