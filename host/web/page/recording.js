// Shift+F2 on the page: what the page shows (its canvas) and plays (the sound after its
// gain: mute and volume) recorded by the browser's own MediaRecorder, and downloaded as
// a WebM video, vuriduz-0001.webm on, when Shift+F2 is pressed again. A browser without
// a MediaRecorder, or without WebM in it, says so and records nothing.
const pageRecording = {
  recorder: null,
  count: 0,
  sound: null,  // the sound's way into the recording, taken off again at its end
};

function pageRecordingType() {
  if (typeof MediaRecorder === 'undefined' || !canvas.captureStream) return '';
  const types = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];
  return types.find((type) => MediaRecorder.isTypeSupported(type)) || '';
}

function toggleRecording() {
  if (pageRecording.recorder) {
    pageRecording.recorder.stop();  // onstop downloads it
    return;
  }
  const type = pageRecordingType();
  if (!type) {
    say('This browser cannot record the page as a WebM video.');
    return;
  }
  // A frame at each of the page's own frames, whether the picture changed or not: a
  // canvas stream takes frames only when the canvas is drawn, and a still picture is
  // not redrawn, so one of its pixels is drawn over itself.
  const stream = canvas.captureStream(0);
  const [picture] = stream.getVideoTracks();
  const everyFrame = () => {
    if (pageRecording.recorder !== recorder) return;
    context.drawImage(canvas, 0, 0, 1, 1, 0, 0, 1, 1);
    if (picture.requestFrame) picture.requestFrame();
    requestAnimationFrame(everyFrame);
  };
  // The sound only while it plays: a track of a suspended context gives no samples, and
  // the recorder would wait for them.
  if (audio.context && audio.context.state === 'running' && audio.gain &&
      audio.context.createMediaStreamDestination) {
    pageRecording.sound = audio.context.createMediaStreamDestination();
    audio.gain.connect(pageRecording.sound);
    for (const track of pageRecording.sound.stream.getAudioTracks()) stream.addTrack(track);
  }
  const chunks = [];
  let recorder;
  try {
    recorder = new MediaRecorder(stream, {mimeType: type, videoBitsPerSecond: 8000000});
  } catch (e) {
    say('This browser cannot record the page as a WebM video.');
    return;
  }
  recorder.ondataavailable = (event) => {
    if (event.data && event.data.size > 0) chunks.push(event.data);
  };
  recorder.onerror = () => say('The browser could not record the page.');
  recorder.onstop = () => {
    if (pageRecording.sound) {
      audio.gain.disconnect(pageRecording.sound);
      pageRecording.sound = null;
    }
    for (const track of stream.getTracks()) track.stop();
    pageRecording.recorder = null;
    const name = `vuriduz-${String(++pageRecording.count).padStart(4, '0')}.webm`;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(chunks, {type: 'video/webm'}));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`Recording ${name}.`);
  };
  recorder.start(1000);  // in pieces of a second, so a long one is not held whole
  pageRecording.recorder = recorder;
  everyFrame();
  say('Recording: Shift+F2 again stops it and downloads the video.');
}
