// SPDX-License-Identifier: MIT
// Reads every session file in a folder with the reference MCAP reader (@mcap/core), CRCs checked, both from
// the front and through the summary's indexes, and compares the messages per topic with the counts beside
// each file. Exits non-zero on the first disagreement.
import { McapIndexedReader, McapStreamReader } from "@mcap/core";
import { decompress } from "fzstd";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2];
const decompressHandlers = { zstd: (data, size) => decompress(data, new Uint8Array(Number(size))) };

function expectedCounts(file) {
  const counts = new Map();
  for (const line of readFileSync(file + ".counts", "utf8").split("\n").filter(Boolean)) {
    const at = line.lastIndexOf(" ");
    counts.set(line.slice(0, at), Number(line.slice(at + 1)));
  }
  return counts;
}

function compare(file, how, counts, expected) {
  for (const [topic, count] of expected)
    if ((counts.get(topic) ?? 0) !== count)
      throw new Error(`${file} (${how}): ${topic} has ${counts.get(topic) ?? 0} messages, expected ${count}`);
  for (const topic of counts.keys())
    if (!expected.has(topic)) throw new Error(`${file} (${how}): unexpected topic ${topic}`);
}

function streamCounts(bytes) {
  const reader = new McapStreamReader({ validateCrcs: true, decompressHandlers });
  reader.append(bytes);
  const topics = new Map();
  const counts = new Map();
  let footer = false;
  for (let record; (record = reader.nextRecord()); ) {
    if (record.type === "Channel") topics.set(record.id, record.topic);
    if (record.type === "Message") {
      const topic = topics.get(record.channelId);
      counts.set(topic, (counts.get(topic) ?? 0) + 1);
    }
    if (record.type === "Footer") footer = true;
  }
  if (!footer || !reader.done()) throw new Error("the stream reader did not reach the end");
  for (const topic of topics.values()) if (!counts.has(topic)) counts.set(topic, 0);
  return counts;
}

async function indexedCounts(bytes) {
  const readable = {
    size: async () => BigInt(bytes.length),
    read: async (offset, length) => bytes.subarray(Number(offset), Number(offset + length)),
  };
  const reader = await McapIndexedReader.Initialize({ readable, decompressHandlers });
  const counts = new Map();
  for (const channel of reader.channelsById.values()) counts.set(channel.topic, 0);
  for await (const message of reader.readMessages({ validateCrcs: true })) {
    const topic = reader.channelsById.get(message.channelId).topic;
    counts.set(topic, counts.get(topic) + 1);
  }
  const statistics = reader.statistics;
  let total = 0;
  for (const count of counts.values()) total += count;
  if (!statistics || statistics.messageCount !== BigInt(total))
    throw new Error(`statistics say ${statistics?.messageCount} messages, ${total} read`);
  return counts;
}

const files = readdirSync(folder).filter((name) => name.endsWith(".mcap"));
if (files.length === 0) throw new Error(`no session files in ${folder}`);
for (const name of files) {
  const file = join(folder, name);
  const bytes = new Uint8Array(readFileSync(file));
  const expected = expectedCounts(file);
  compare(name, "stream", streamCounts(bytes), expected);
  compare(name, "indexed", await indexedCounts(bytes), expected);
  console.log(`${name}: ${[...expected].map(([t, c]) => `${t} ${c}`).join(", ")}`);
}
