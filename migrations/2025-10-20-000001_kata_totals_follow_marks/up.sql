-- Every kata side with jury marks, in a match that is not scored with flags, takes the total its marks
-- give: with every seat of the panel marked, the sum without the highest and the lowest, in points;
-- with a seat empty, none. The panel has seven juries where seat 6 or 7 holds a mark, else five.
-- Totals written before the desk kept them with the marks may have missed a mark or kept an old one.
UPDATE kata_brackets SET total_score = (
    SELECT CASE WHEN count(marks.tenths) = panel.juries
                THEN (sum(marks.tenths) - max(marks.tenths) - min(marks.tenths)) / 10.0 END
    FROM (SELECT CASE WHEN EXISTS (SELECT 1 FROM kata_bracket_scores AS wide
                                   WHERE wide.kata_bracket_id = kata_brackets.id
                                     AND wide.jury IN (6, 7) AND wide.tech IS NOT NULL)
                      THEN 7 ELSE 5 END AS juries) AS panel
    LEFT JOIN (SELECT jury, CAST(round(tech * 10) AS INTEGER) AS tenths FROM kata_bracket_scores
               WHERE kata_bracket_id = kata_brackets.id AND tech IS NOT NULL) AS marks
           ON marks.jury BETWEEN 1 AND panel.juries)
WHERE EXISTS (SELECT 1 FROM kata_bracket_scores AS mark WHERE mark.kata_bracket_id = kata_brackets.id)
  AND NOT EXISTS (SELECT 1 FROM kata_brackets AS match
                  WHERE match.id = kata_brackets.parent_id AND match.scoring_mode = 'flag');
