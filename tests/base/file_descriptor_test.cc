/*
 * Exercises the owning descriptor and the whole-transfer helpers on real pipes. The system calls
 * can be replaced by hooks, so a test can interrupt, shorten or stall a transfer; the helpers
 * answer 0 or an errno value. The hooks keep their state in globals, which a test has to reset
 * before it relies on them.
 */
#include "base/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pembrel {
namespace {

// A pipe whose ends close themselves.
struct Pipe {
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read.reset(ends[0]);
    write.reset(ends[1]);
  }
  FileDescriptor read;
  FileDescriptor write;
};

// A read or write call that is interrupted by a signal every other time and moves at most three
// bytes, as a slow pipe or a socket may.
int calls = 0;
std::ptrdiff_t choppyRead(int fd, void* bytes, std::size_t size) {
  // Even counts fail and odd counts transfer. The 11 bytes of "hello, pipe" move as 3, 3, 3 and 2,
  // so writing them takes eight calls.
  if (calls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return systemRead(fd, bytes, std::min<std::size_t>(size, 3));
}
std::ptrdiff_t choppyWrite(int fd, const void* bytes, std::size_t size) {
  if (calls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return systemWrite(fd, bytes, std::min<std::size_t>(size, 3));
}

TEST(FileDescriptor, WholeTransfersGoOnAfterShortAndInterruptedCalls) {
  Pipe pipe;
  calls = 0;
  ASSERT_EQ(writeAll(pipe.write.get(), "hello, pipe", choppyWrite), 0);
  char exact[5];
  ASSERT_EQ(readExactly(pipe.read.get(), exact, sizeof exact, choppyRead), 0);
  EXPECT_EQ(std::string(exact, sizeof exact), "hello");
  // The reader sees the end of the data only once the write end is closed; otherwise readToEnd
  // would block.
  ASSERT_EQ(pipe.write.close(), 0);
  std::string rest = "[";
  ASSERT_EQ(readToEnd(pipe.read.get(), rest, choppyRead), 0);
  EXPECT_EQ(rest, "[, pipe") << "appended, up to the end of the data";
}

TEST(FileDescriptor, FailuresAreTheSystemsReasons) {
  Pipe pipe;
  ASSERT_EQ(writeAll(pipe.write.get(), "ab"), 0);
  ASSERT_EQ(pipe.write.close(), 0);
  char three[3];
  // Two bytes arrive where three are wanted. An early end sets no errno of its own, so the helper
  // reports EPIPE.
  EXPECT_EQ(readExactly(pipe.read.get(), three, sizeof three), EPIPE) << "the data ended first";

  FileDescriptor closed;
  EXPECT_EQ(closed.close(), EBADF);
  EXPECT_EQ(writeAll(-1, "x"), EBADF);
  std::string nothing;
  EXPECT_EQ(readToEnd(-1, nothing), EBADF);
  const auto takesNothing = [](int, const void*, std::size_t) -> std::ptrdiff_t { return 0; };
  EXPECT_EQ(writeAll(pipe.read.get(), "x", takesNothing), EIO) << "no endless loop";
}

int closedByHook = -1;
int recordClose(int fd) {
  closedByHook = fd;
  return systemClose(fd);
}

TEST(FileDescriptor, OwnershipMovesAndEndsWithOneClose) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  {
    FileDescriptor owner(ends[0], recordClose);
    FileDescriptor moved = std::move(owner);
    // Using the moved-from object is deliberate: it must be empty, or its destructor would close
    // the descriptor a second time.
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), ends[0]);
    EXPECT_EQ(closedByHook, -1);
  }
  EXPECT_EQ(closedByHook, ends[0]) << "closed once, through the owner's hook";
  // F_GETFD fails on a closed descriptor, so this confirms that the hook really closed it.
  EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
}

}  // namespace
}  // namespace pembrel
