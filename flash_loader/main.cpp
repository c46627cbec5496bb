/*
 * Starts the shared loader program with the flash loader's run function.
 */
#include "flash_loader/flash_loader.h"
#include "loader_common/loader_main.h"

int main(int argc, char** argv) {
  return loader::RunLoaderProgram("flash_loader", argc, argv, loader::RunFlashLoader);
}
