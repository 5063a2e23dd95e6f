#include "browser/sauce_probe.h"

namespace vuriduz {

SauceProbe::SauceProbe(pc::Services& machine) : machine_(machine) {}

void SauceProbe::ProbeSauce(CatalogueEntry& entry) {
  pc::Dos& dos = machine_.GetDos();
  pc::Runtime& runtime = machine_.GetRuntime();

  entry.Probed = 1;
  pc::UntypedFile file;
  dos.Reset(file, entry.Name.View());  // read only, so read-only files are probed too
  // A failure from before the open counts as the open's own: it is consumed here too.
  bool failed = runtime.TakeIoError() != 0;

  if (!failed) {
    const int64_t size = dos.FileSize(file);  // 64-bit: a file past 2 GiB is read at its end
    failed = runtime.TakeIoError() != 0;
    if (!failed && size > static_cast<int64_t>(kSauceRecordSize)) {
      dos.Seek(file, size - static_cast<int64_t>(kSauceRecordSize));
      failed = runtime.TakeIoError() != 0;
      if (!failed) {
        SauceBytes bytes{};
        const size_t got = dos.BlockRead(file, bytes.data(), bytes.size());
        // A short read is a failed one: its bytes are not a record.
        if (runtime.TakeIoError() == 0 && got == bytes.size()) {
          entry.Sauce = bytes;
          if (HasSauceId(bytes)) entry.Kind = EntryKind::SauceFile;
        }
      }
    }
  }

  if (file.IsOpen()) {
    dos.Close(file);
    runtime.TakeIoError();
  }
}

}  // namespace vuriduz
