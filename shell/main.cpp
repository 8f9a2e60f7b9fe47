#include "shell/CMendoraApp.h"

int main(int argc, char** argv) {
  mendora::CMendoraApp app(argc, argv);
  return app.InitInstance();
}
