// essentia-key-reference: the key of raw audio files by essentia.js's KeyExtractor, a free reference
// for measuring the key detector (bench/key_eval/run installs essentia.js from npm into its work
// folder and runs this with NODE_PATH set there; the program never uses it).
//
// Reads file paths from standard input, one a line; each file holds raw float32 mono samples at
// 44,100 Hz. KeyExtractor runs with its defaults (the 'bgate' profile, 4096-sample frames and hops,
// 440 Hz). Prints one line per file: "KEY SCALE STRENGTH" (for example "F# minor 0.71"), or
// "none" for a file it cannot read.

const fs = require('fs');
const readline = require('readline');
const { Essentia, EssentiaWASM } = require('essentia.js');

const essentia = new Essentia(EssentiaWASM);
const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (path) => {
    try {
        const bytes = fs.readFileSync(path);
        const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
        const vector = essentia.arrayToVector(samples);
        const result = essentia.KeyExtractor(vector);
        vector.delete();
        process.stdout.write(`${result.key} ${result.scale} ${result.strength}\n`);
    } catch (error) {
        process.stdout.write('none\n');
    }
});
