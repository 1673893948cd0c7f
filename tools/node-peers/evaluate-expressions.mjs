// Evaluates style expressions and filters with @maplibre/maplibre-gl-style-spec, for the
// expression tests to compare against. Usage: node evaluate-expressions.mjs CASES.json, where the
// file holds [{"filter": bool, "expression": ..., "zoom": n, "feature": {"type": 1|2|3,
// "properties": {...}, "id": ...}}]; prints [{"value": ...} or {"error": "..."}] in that order.
import {createExpression, featureFilter} from '@maplibre/maplibre-gl-style-spec';
import fs from 'node:fs';

function plain(value) {
  if (value === undefined) return null;
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map(plain);
  if (typeof value.toString === 'function' && value.constructor !== Object) return value.toString();
  return value;
}

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = cases.map((c) => {
  const feature = {type: c.feature.type, properties: c.feature.properties ?? {}};
  if (c.feature.id !== undefined && c.feature.id !== null) feature.id = c.feature.id;
  const globals = {zoom: c.zoom ?? 0};
  try {
    if (c.filter) {
      return {value: featureFilter(c.expression, 'layers[0].filter').filter(globals, feature)};
    }
    const compiled = createExpression(c.expression, 'layers[0].paint.value');
    if (compiled.result === 'error') return {error: compiled.value.map((e) => e.message).join('; ')};
    return {value: plain(compiled.value.evaluateWithoutErrorHandling(globals, feature))};
  } catch (error) {
    return {error: String(error.message ?? error)};
  }
});
process.stdout.write(JSON.stringify(results));
