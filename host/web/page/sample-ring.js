// The chip's samples on their way to the speakers: a ring of them at the chip's rate,
// read out at the audio output's rate. How full it is kept is the program's business
// (the shared cushion of the live front-ends, host/sound_queue.h): the ring plays what
// it has and silence when it has nothing.
'use strict';

class SampleRing {
  constructor(outputRate) {
    this.chipRate = 49716;
    this.step = this.chipRate / outputRate;  // chip samples per output sample
    this.capacity = 32768;
    this.ring = new Float32Array(this.capacity);
    this.start = 0;  // index of the oldest sample
    this.size = 0;
    this.received = 0;  // chip samples ever pushed
    this.position = 0;  // fraction of a chip sample already played
    this.peak = 0;
  }

  // Float32Array, already scaled to [-1, 1). A full ring drops its oldest sound.
  push(samples) {
    this.received += samples.length;
    // Only the newest that fit are kept, and room is made for them first.
    const keep = samples.length > this.capacity ? samples.subarray(samples.length - this.capacity) : samples;
    const over = this.size + keep.length - this.capacity;
    if (over > 0) this.drop(over);
    // Copied in at most two runs, around the end of the ring.
    const at = (this.start + this.size) % this.capacity;
    const first = Math.min(keep.length, this.capacity - at);
    this.ring.set(keep.subarray(0, first), at);
    this.ring.set(keep.subarray(first), 0);
    this.size += keep.length;
  }

  drop(count) {
    this.start = (this.start + count) % this.capacity;
    this.size -= count;
  }

  // Fills `out` (a Float32Array) with sound, silence where there is none.
  pull(out) {
    if (this.step === 1 && this.position === 0) {
      this.copyOut(out);
      return;
    }
    for (let i = 0; i < out.length; ++i) {
      if (this.size < 2) {
        out[i] = 0;
        continue;
      }
      // Linear between the two chip samples around the output sample's time.
      const a = this.ring[this.start];
      const b = this.ring[(this.start + 1) % this.capacity];
      const v = a + (b - a) * this.position;
      out[i] = v;
      this.peak = Math.max(this.peak, Math.abs(v));
      this.position += this.step;
      const whole = Math.floor(this.position);
      if (whole > 0) {
        this.drop(Math.min(whole, this.size));
        this.position -= whole;
      }
    }
  }

  // At the chip's own rate every output sample is a chip sample, as the loop above would
  // make it (the last sample is kept back alike): copied in runs.
  copyOut(out) {
    const count = Math.max(0, Math.min(out.length, this.size - 1));
    for (let done = 0; done < count;) {
      const run = Math.min(count - done, this.capacity - this.start);
      const part = this.ring.subarray(this.start, this.start + run);
      out.set(part, done);
      for (let i = 0; i < run; ++i) this.peak = Math.max(this.peak, Math.abs(part[i]));
      this.drop(run);
      done += run;
    }
    out.fill(0, count);
  }
}

globalThis.SampleRing = SampleRing;
