#include "shell/Application.h"

int main(int argc, char** argv) {
  mendora::Application app(argc, argv);
  return app.Run();
}
