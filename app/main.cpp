#include <exception>
#include <iostream>

#include "app/game_setup.hpp"
#include "app/options.hpp"

int main(int argc, char** argv) {
    // An error that nothing else caught ends the game with a message rather than an abort.
    try {
        cc::InstallGame();
        return cc::RunCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "catcrowd: stopped on an error: " << e.what() << "\n";
        return 1;
    }
}
