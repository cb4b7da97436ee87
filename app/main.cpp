#include "app/game_setup.hpp"
#include "app/options.hpp"

int main(int argc, char** argv) {
    cc::InstallGame();
    return cc::RunCommandLine(argc, argv);
}
