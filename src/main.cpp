#include "src/program.hpp"

int main(int argc, char** argv) {
    return quorvanel::app::run(argc, argv);
}
