/*
 * Starts the shared loader program with the basic loader's run function.
 */
#include "flash_loader_basic/basic_loader.h"
#include "loader_common/loader_main.h"

int main(int argc, char** argv) {
  return loader::RunLoaderProgram("flash_loader_basic", argc, argv, loader::RunBasicLoader);
}
