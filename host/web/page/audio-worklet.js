// The audio thread's end of the sound: blocks of samples posted by the page, played
// through a SampleRing at the context's rate. It tells the page every sixteen blocks
// (about 40 ms) how much it still holds; the page reckons with what has played since,
// and the program's cushion is kept by that.
'use strict';

class VuriduzPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.ring = new globalThis.SampleRing(sampleRate);
    this.blocks = 0;
    this.capture = null;  // {left, parts}: the output being recorded for the page's tests
    this.port.onmessage = (event) => {
      if (event.data instanceof Float32Array) {
        this.ring.push(event.data);
      } else if (event.data.capture) {
        this.capture = {left: Math.round(event.data.capture * sampleRate), parts: []};
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    this.ring.pull(out[0]);
    for (let c = 1; c < out.length; ++c) out[c].set(out[0]);
    if (this.capture) {
      this.capture.parts.push(out[0].slice(0, Math.min(out[0].length, this.capture.left)));
      this.capture.left -= out[0].length;
      if (this.capture.left <= 0) {
        this.port.postMessage({captured: this.capture.parts});
        this.capture = null;
      }
    }
    if (++this.blocks % 16 === 0) {
      this.port.postMessage({size: this.ring.size, received: this.ring.received,
                             time: currentTime, peak: this.ring.peak});
      this.ring.peak = 0;
    }
    return true;
  }
}

registerProcessor('vuriduz-player', VuriduzPlayer);
