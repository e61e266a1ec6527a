// The usual GTFS tool's way to the lines of every stop, for scripts/bench to
// measure beside `haltestellen-datei gtfs`: node-gtfs imports the feed into
// an SQLite database, then asks each stop's routes.  Prints how many stops
// it asked and how many stop-route pairs it got.
//
//     node node_gtfs.mjs FEED DATABASE
//
// scripts/bench copies this file into the folder where it installed
// node-gtfs, so that `gtfs` is found there.
import { closeDb, getRoutes, getStops, importGtfs, openDb } from 'gtfs';

const [feed, sqlitePath] = process.argv.slice(2);
if (!feed || !sqlitePath) {
  console.error('usage: node node_gtfs.mjs FEED DATABASE');
  process.exit(2);
}
const config = { agencies: [{ path: feed }], sqlitePath, logLevel: 'error' };
await importGtfs(config);
const db = openDb(config);
try {
  const stops = getStops({}, ['stop_id'], [], { db });
  let pairs = 0;
  for (const { stop_id } of stops)
    pairs += getRoutes({ stop_id }, ['route_id', 'route_short_name', 'route_type'], [], { db }).length;
  console.log(`${stops.length} stops, ${pairs} stop-route pairs`);
} finally {
  closeDb(db);
}
