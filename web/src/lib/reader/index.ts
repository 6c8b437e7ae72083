export { badge_numbers_match, card_number_from_reader, CARD_DIGITS, LOW_24_BITS, normalise_card_number } from './card-number';
export { use_card_reader, use_card_reader_settings, use_keyboard_burst, type BurstOptions, type CardReaderOptions } from './hooks';
export { key_to_char, type KeyInput } from './keys';
export { add_reader_consumer } from './reader';
export { card_reader_settings, CARD_READER_EVENT, CARD_READER_KEY, type CardReaderFormat, type CardReaderSettings } from './settings';
