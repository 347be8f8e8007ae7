// essentia_tempo: a reference tempo for the real-recording evaluation, from essentia.js's
// RhythmExtractor2013 (method "multifeature"). Measurement only: bench/tempo_eval/real runs it.
//   ffmpeg -i FILE -ac 1 -ar 44100 -f f32le - | node essentia_tempo.mjs DIR
// DIR is the folder where `npm install essentia.js` was run (kept outside the repo). Reads mono
// 44.1 kHz float samples from standard input (the rate the extractor is built for) and prints its
// tempo in BPM (0 when it found none).

import { createRequire } from "node:module";
import path from "node:path";

const folder = process.argv[2];
if (!folder) {
    console.error("usage: essentia_tempo.mjs DIR (the folder holding node_modules/essentia.js)");
    process.exit(2);
}
const require = createRequire(path.join(path.resolve(folder), "package.json"));
const library = require("essentia.js");
const essentia = new library.Essentia(library.EssentiaWASM);

const chunks = [];
for await (const chunk of process.stdin) {
    chunks.push(chunk);
}
const bytes = Buffer.concat(chunks);
// Copy into an aligned buffer: a Buffer's offset in its pool need not be a multiple of four.
const samples = new Float32Array(Math.floor(bytes.length / 4));
new Uint8Array(samples.buffer).set(bytes.subarray(0, samples.length * 4));

let bpm = 0;
if (samples.length > 0) {
    const signal = essentia.arrayToVector(samples);
    // The extractor's own defaults: 40 to 208 BPM.
    const result = essentia.RhythmExtractor2013(signal, 208, "multifeature", 40);
    bpm = Number.isFinite(result.bpm) ? result.bpm : 0;
    signal.delete();
}
console.log(bpm.toFixed(3));
