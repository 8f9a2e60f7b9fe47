/* The bare loop that mendora-cli --check is measured against (bench/run.sh):
   for each file of a folder, open it, read its 8-byte header and IFD0 (the
   entry count, the entries, the next offset), close it.

     read_ifd0 FOLDER */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  DIR *dir = opendir(argv[1]);
  if (!dir) return 1;
  static unsigned char ifd[2 + 12 * 65535 + 4];
  long files = 0, read_whole = 0;
  struct dirent *e;
  char path[4096];
  while ((e = readdir(dir)) != NULL) {
    if (e->d_name[0] == '.') continue;
    snprintf(path, sizeof path, "%s/%s", argv[1], e->d_name);
    int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    unsigned char header[8];
    if (read(fd, header, 8) == 8 && read(fd, ifd, 2) == 2) {
      size_t n = (size_t)(ifd[0] | ifd[1] << 8);
      if (read(fd, ifd + 2, 12 * n + 4) == (ssize_t)(12 * n + 4)) read_whole++;
    }
    close(fd);
    files++;
  }
  closedir(dir);
  printf("%ld files, %ld with a whole IFD0\n", files, read_whole);
  return 0;
}
