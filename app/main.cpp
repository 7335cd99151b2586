#include "dialogue.h"

int main(int argc, char** argv) {
    calc::run_dialogue(argc, argv);
}
